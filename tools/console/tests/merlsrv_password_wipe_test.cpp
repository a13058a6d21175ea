// Passwords of sign-ons in the named-object directory: however the daemon or MERLSRV ends (the
// daemon's stop, SIGTERM, SIGINT), no file there holds the password of a sign-on the process
// made, as text or in the host's CCSID 37, once the process has gone.

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/testing/command_process.h"
#include "platform/testing/scoped_env.h"
#include "platform/testing/wait_until.h"
#include "request/testing/member_host.h"
#include "tools/console/tests/merlsrv_run.h"

namespace merl::console {
namespace {

using request::testing::MemberHost;
using namespace std::chrono_literals;

constexpr char kMember[] = "MYLIB/QTXTSRC(HELLO)";
// Every user's password on the host of MemberHost, as text and in CCSID 37.
const std::string kPassword = "SECRET";
const std::string kHostPassword = "\xE2\xC5\xC3\xD9\xC5\xE3";

// The named objects' files that hold the password, in either form (dot files included).
std::vector<std::string> filesHoldingThePassword() {
  std::vector<std::string> holding;
  for (const auto& entry : std::filesystem::directory_iterator(std::getenv("MERL_SHM_DIR"))) {
    std::ifstream file(entry.path(), std::ios::binary);
    const std::string content{std::istreambuf_iterator<char>(file), {}};
    if (content.find(kPassword) != std::string::npos ||
        content.find(kHostPassword) != std::string::npos)
      holding.push_back(entry.path().filename().string());
  }
  return holding;
}

// Waits until the process has ended (it stays unreaped, so that no other process takes its id),
// without starting a process that could clear the directory of what the ended one held.
bool ended(pid_t pid, std::chrono::milliseconds bound = 30s) {
  const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  if (pidfd < 0) return false;
  pollfd wait{pidfd, POLLIN, 0};
  const bool done = ::poll(&wait, 1, static_cast<int>(bound.count())) == 1;
  ::close(pidfd);
  return done;
}

class PasswordWipe : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::freshTmpDir();
    host_.seed(kMember, {{100, 230101, MemberHost::text("HELLO")}});
    ASSERT_TRUE(host_.start()) << host_.failure();
  }

  // A GET through the daemon-served alias: the daemon signs on for it, and its logon block holds
  // the password while the daemon runs.
  void getThroughTheDaemon() {
    const auto local = host_.dir() / "hello.txt";
    const auto run =
        testing::runMerlsrv({"GET", MemberHost::kServedServer, kMember, local.string()});
    ASSERT_EQ(run.status, 0) << ::testing::PrintToString(run.lines);
    ASSERT_FALSE(filesHoldingThePassword().empty()) << "no logon block holds the password";
  }

  MemberHost host_;
};

TEST_F(PasswordWipe, TheDaemonsStopLeavesNoPassword) {
  getThroughTheDaemon();
  EXPECT_EQ(host_.relay().stop(), 0);
  EXPECT_EQ(filesHoldingThePassword(), std::vector<std::string>{});
}

class DaemonSignal : public PasswordWipe, public ::testing::WithParamInterface<int> {};

TEST_P(DaemonSignal, TheDaemonEndedByTheSignalLeavesNoPassword) {
  getThroughTheDaemon();
  const pid_t daemon = host_.relay().daemonPid();
  ASSERT_EQ(::kill(daemon, GetParam()), 0);
  ASSERT_TRUE(ended(daemon));
  EXPECT_EQ(filesHoldingThePassword(), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Signals, DaemonSignal, ::testing::Values(SIGTERM, SIGINT),
                         [](const auto& info) { return std::string(sigabbrev_np(info.param)); });

// The library-list window of MERLSRV signs on to the daemon-served alias before the daemon has
// set it up, so MERLSRV makes the logon block, and it stays open (nobody closes it) until a
// signal ends MERLSRV.
TEST_F(PasswordWipe, MerlsrvEndedByASignalInASignOnLeavesNoPassword) {
  merl::testing::ScopedEnv ui("MERL_UI", "qt");
  merl::testing::ScopedEnv platform("QT_QPA_PLATFORM", "offscreen");
  for (const int signal : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(signal);
    merl::testing::CommandProcess merlsrv("MERLSRV", {"LIBL", MemberHost::kServedServer});
    ASSERT_TRUE(merl::testing::waitUntil([] { return !filesHoldingThePassword().empty(); }, 30s))
        << "MERLSRV did not sign on";
    merlsrv.signal(signal);
    ASSERT_TRUE(ended(merlsrv.pid()));
    EXPECT_EQ(filesHoldingThePassword(), std::vector<std::string>{});
    const int status = merlsrv.wait();
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << status;
  }
}

}  // namespace
}  // namespace merl::console
