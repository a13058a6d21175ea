// The active-server table shared by real processes: registrations at once, an owner killed, the
// exit handler on SIGTERM, and named objects that go with the last process.

#include <signal.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "platform/testing/command_process.h"
#include "platform/testing/scoped_env.h"
#include "registry/active_entry.h"
#include "registry/tests/registry_fixture.h"

namespace merl::registry::testing {
namespace {

using merl::testing::CommandProcess;
using merl::testing::ScopedEnv;

class ActiveServerTableProcesses : public RegistryTest {
 protected:
  // A started helper that has said it is ready.
  static std::unique_ptr<CommandProcess> helper() {
    auto process = std::make_unique<CommandProcess>("registry_helper");
    EXPECT_EQ(process->readLine(), "ready");
    return process;
  }
};

// The signals a process catches, from its status file.
std::uint64_t caughtSignals(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("SigCgt:", 0) == 0) return std::stoull(line.substr(7), nullptr, 16);
  return 0;
}

bool catches(pid_t pid, int signal) { return (caughtSignals(pid) >> (signal - 1)) & 1; }

TEST_F(ActiveServerTableProcesses, TwoProcessesRegisterAtOnce) {
  auto first = helper();
  auto second = helper();
  first->send("many FIRST 10");
  second->send("many SECOND 10");
  EXPECT_EQ(first->readLine(), "0 0 0 0 0 0 0 0 0 0 ");
  EXPECT_EQ(second->readLine(), "0 0 0 0 0 0 0 0 0 0 ");

  std::set<std::string> seen;
  for (const std::string& name : names()) EXPECT_TRUE(seen.insert(name).second) << name;
  EXPECT_EQ(seen.size(), 20u);
  EXPECT_EQ(data().nActiveServers, 20);
  EXPECT_EQ(SMSDLGactive("second7")->ownerPid, static_cast<std::uint32_t>(second->pid()));
  EXPECT_EQ(first->ask("find Second7"), std::to_string(SMSDLGactive("SECOND7") - data().actTab));
  XCB xcb{};
  EXPECT_EQ(SMSDLGregister("MORE", "600", &xcb), 85);
  EXPECT_EQ(first->ask("register first3 600"), "52");
}

TEST_F(ActiveServerTableProcesses, EntryOfAKilledProcessIsFree) {
  XCB xcb{};
  ASSERT_EQ(SMSDLGregister("P", "600", &xcb), 0);
  auto child = helper();
  ASSERT_EQ(child->ask("register Killed 600"), "0");
  ASSERT_EQ(SMSDLGregister("R", "600", &xcb), 0);
  EXPECT_EQ(SMSDLGactive("KILLED"), &data().actTab[1]);
  child->signal(SIGKILL);
  int status = child->wait();
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(SMSDLGactive("KILLED"), nullptr);
  EXPECT_EQ(names(), table({"P", "-", "R"}));
  ASSERT_EQ(SMSDLGregister("killed", "600", &xcb), 0);
  EXPECT_EQ(names(), table({"P", "killed", "R"}));
  EXPECT_EQ(data().nActiveServers, 3);
}

TEST_F(ActiveServerTableProcesses, SigtermRunsExitProcThenEndsTheProcess) {
  XCB xcb{};
  ASSERT_EQ(SMSDLGregister("P", "600", &xcb), 0);
  auto child = helper();
  EXPECT_FALSE(catches(child->pid(), SIGTERM));
  ASSERT_EQ(child->ask("register Q 600"), "0");
  ASSERT_EQ(child->ask("register Q2 600"), "0");
  ASSERT_EQ(SMSDLGregister("R", "600", &xcb), 0);
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) EXPECT_TRUE(catches(child->pid(), signal));
  auto pid = static_cast<std::uint32_t>(child->pid());
  child->signal(SIGTERM);
  int status = child->wait();
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGTERM);
  // Q and Q2 went and R moved down: no entry of the ended process is left to count.
  EXPECT_EQ(names(), table({"P", "R"}));
  for (const ActTabEntry& entry : data().actTab) EXPECT_NE(entry.ownerPid, pid);
  EXPECT_EQ(data().nActiveServers, 2);
}

// Secret bytes that the process recorded are wiped when the signal ends it after ExitProc, whether
// their handler was installed before the exit handler or after it (in front of it).
TEST_F(ActiveServerTableProcesses, SigtermWipesTheRecordedSecretsAfterExitProc) {
  const std::string file = ::testing::TempDir() + "registry_secret_" + std::to_string(::getpid());
  for (const bool recordedFirst : {true, false}) {
    SCOPED_TRACE(recordedFirst ? "recorded before the registration" : "recorded after it");
    std::ofstream(file, std::ios::binary | std::ios::trunc) << "PASSWORD";
    auto child = helper();
    const std::string first = recordedFirst ? "secret " + file : "register Q 600";
    const std::string then = recordedFirst ? "register Q 600" : "secret " + file;
    ASSERT_EQ(child->ask(first), recordedFirst ? "ok" : "0");
    ASSERT_EQ(child->ask(then), recordedFirst ? "0" : "ok");
    child->signal(SIGTERM);
    const int status = child->wait();
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
    EXPECT_EQ(names(), table({}));
    std::ifstream in(file, std::ios::binary);
    const std::string content{std::istreambuf_iterator<char>(in), {}};
    EXPECT_EQ(content, std::string(8, '\0'));
  }
  std::filesystem::remove(file);
}

TEST_F(ActiveServerTableProcesses, WritesThroughTheAccessorStayInTheirEntryWhileOthersMove) {
  constexpr int kNames = 6;
  auto churner = helper();
  std::string written;
  // The written entries lie between the churner's, so that each of its removals moves some of them.
  for (int i = 0; i < kNames; ++i) {
    const std::string index = std::to_string(i);
    ASSERT_EQ(churner->ask("register C" + index + " 600"), "0");
    XCB xcb{};
    ASSERT_EQ(SMSDLGregister(("W" + index).c_str(), "600", &xcb), 0);
    written += (i == 0 ? "W" : ",W") + index;
  }
  auto writer = helper();
  writer->send("write " + written + " CEND");
  churner->send("churn C " + std::to_string(kNames) + " 50");
  // Each registration reads the stored definitions: the churn takes a while on a busy machine.
  EXPECT_EQ(churner->readLine(std::chrono::minutes(2)), "0");
  EXPECT_EQ(writer->readLine(std::chrono::minutes(2)), "0");
  for (int i = 0; i < kNames; ++i) {
    const std::string name = "W" + std::to_string(i);
    std::uint32_t focus = 0;
    EXPECT_TRUE(withActiveEntry(name.c_str(),
                                [&](const ActTabEntry& entry) { focus = entry.xcb.focusWindow; }));
    EXPECT_EQ(focus, static_cast<std::uint32_t>(i + 1)) << name;
  }
}

// What another process changes in the table raises its generation, which a process that keeps a
// look-up compares; a look-up, and a request's marks, leave it as it is.
TEST_F(ActiveServerTableProcesses, EveryChangeFromAnotherProcessRaisesTheGeneration) {
  XCB xcb{};
  ASSERT_EQ(SMSDLGregister("KEPT", "600", &xcb), 0);
  auto other = helper();
  const struct {
    const char* command;
    const char* answer;
    bool changes;
  } steps[] = {
      {"register MOVER 600", "0", true}, {"find KEPT", "0", false},
      {"register OTHER 600", "0", true}, {"touch KEPT", "1", true},
      {"mark KEPT", "1", false},         {"remove MOVER", "1", true},
  };
  for (const auto& step : steps) {
    const std::uint32_t before = actTabGeneration();
    EXPECT_EQ(other->ask(step.command), step.answer) << step.command;
    EXPECT_EQ(actTabGeneration() != before, step.changes) << step.command;
  }
  const std::uint32_t before = actTabGeneration();
  EXPECT_TRUE(activeEntryCopy("KEPT"));
  EXPECT_EQ(actTabGeneration(), before) << "a copy is a read";
}

TEST_F(ActiveServerTableProcesses, RefusedRegistrationStillInstallsTheHandler) {
  XCB xcb{};
  ASSERT_EQ(SMSDLGregister("TAKEN", "600", &xcb), 0);
  auto child = helper();
  ASSERT_EQ(child->ask("register taken 600"), "52");
  EXPECT_TRUE(catches(child->pid(), SIGTERM));
  auto other = helper();
  ASSERT_EQ(other->ask("register a-b 600"), "11");  // refused before the handler
  EXPECT_FALSE(catches(other->pid(), SIGTERM));
}

TEST_F(ActiveServerTableProcesses, IgnoredSignalStaysIgnored) {
  struct sigaction ignore {
  }, before{};
  ignore.sa_handler = SIG_IGN;
  ::sigaction(SIGHUP, &ignore, &before);
  auto child = helper();  // started with SIGHUP ignored
  ::sigaction(SIGHUP, &before, nullptr);
  ASSERT_EQ(child->ask("register HUP 600"), "0");
  EXPECT_FALSE(catches(child->pid(), SIGHUP));
  EXPECT_TRUE(catches(child->pid(), SIGTERM));
  child->signal(SIGHUP);
  EXPECT_EQ(child->ask("find hup"), "0");  // still running, still registered
}

TEST_F(ActiveServerTableProcesses, SharedDataGoesWithTheLastProcess) {
  auto dir = std::filesystem::path(getenv("MERL_SHM_DIR")) / "last";
  ScopedEnv shm("MERL_SHM_DIR", dir.c_str());
  {
    auto first = helper();
    auto second = helper();
    ASSERT_EQ(first->ask("register ONE 600"), "0");
    ASSERT_EQ(second->ask("find one"), "0");
    EXPECT_FALSE(std::filesystem::is_empty(dir));
    first->send("exit");
    second->send("exit");
    EXPECT_EQ(first->wait(), 0);
    EXPECT_EQ(second->wait(), 0);
  }
  EXPECT_TRUE(std::filesystem::is_empty(dir));
  // The next process starts from a new table.
  auto next = helper();
  EXPECT_EQ(next->ask("find ONE"), "-1");
  EXPECT_EQ(next->ask("register TWO 600"), "0");
  EXPECT_EQ(next->ask("find TWO"), "0");
}

}  // namespace
}  // namespace merl::registry::testing
