// Starting the daemon and setting aliases up, with a stand-in daemon: a client of the request
// library runs as a copy in a directory of the test's own, beside a copy of the stand-in under
// the daemon's name, so that it starts the stand-in and nothing else.

#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/daemon_blocks.h"
#include "platform/base/merl_home.h"
#include "platform/testing/scoped_env.h"
#include "platform/testing/test_directory.h"
#include "registry/ktxccdlg.h"
#include "request/ktxcreq.h"
#include "request/testing/block_fixture.h"
#include "request/testing/translation_fixture.h"
#include "request/testing/unreachable_daemon.h"

namespace {

namespace fs = std::filesystem;
using merl::daemonblocks::kDaemonHandleBlock;
using merl::request::testing::ask;
using merl::request::testing::blockFileExists;
using merl::request::testing::errorLogCount;
using merl::testing::CommandProcess;
using merl::testing::ScopedEnv;

// Kills a process that is not a child of this one and waits at most 20 s until it has ended.
void killAndWait(int pid) {
  const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  ::kill(pid, SIGKILL);
  if (pidfd < 0) return;
  pollfd p{pidfd, POLLIN, 0};
  ::poll(&p, 1, 20'000);
  ::close(pidfd);
}

std::uint32_t threadBlockOf(CommandProcess& client) {
  return static_cast<std::uint32_t>(std::stoul(ask(client, "pid")));
}

std::uint32_t hostCcsid(const char* alias) {
  const ActTabEntry* entry = SMSDLGactive(alias);
  return entry ? entry->xcb.hostCcsid : 0xFFFFFFFF;
}

class DaemonStart : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = merl::testing::freshTestDirectory("daemon_start_");
    fs::create_directories(dir_ / "path");
    fs::copy_file(merl::programDir() / "vde_client", dir_ / "vde_client");
    fs::remove(log());
  }

  void TearDown() override {
    clients_.clear();
    for (int pid : started()) killAndWait(pid);
    for (const std::string& alias : registered_) VDEExitProc(alias.c_str());
    // The block of a killed daemon goes when the next process looks for it.
    EXPECT_EQ(VDEGetNamedSharedMem(kDaemonHandleBlock), nullptr);
  }

  // Puts the stand-in beside the client under the daemon's name.
  void installDaemon() { fs::copy_file(merl::programDir() / "standin_daemon", dir_ / "KTXCTCPD"); }

  // A client started from the test's directory, with a PATH on which no daemon lies and the
  // libraries it loads by name where the build put them; its standard error is read with its
  // output when asked.
  CommandProcess& client(bool withStandardError = false) {
    ScopedEnv path("PATH", (dir_ / "path").c_str());
    ScopedEnv libraries("MERL_LIBPATH", merl::programDir().c_str());
    clients_.push_back(std::make_unique<CommandProcess>(
        (dir_ / "vde_client").string(), std::vector<std::string>{}, withStandardError));
    return *clients_.back();
  }

  // Registers `alias` as a daemon-served server that is not set up yet.
  void registerServed(const std::string& alias) {
    XCB xcb{};
    xcb.daemonConnected = 1;
    std::memcpy(xcb.alias, alias.data(), std::min(alias.size(), sizeof xcb.alias));
    ASSERT_EQ(SMSDLGregister(alias.c_str(), "ZR600", &xcb), 0);
    registered_.push_back(alias);
  }

  static fs::path log() { return merl::merlHome() / "standin_daemon.log"; }

  static std::vector<std::string> logLines(const std::string& prefix) {
    std::vector<std::string> lines;
    std::ifstream in(log());
    for (std::string line; std::getline(in, line);)
      if (line.rfind(prefix, 0) == 0) lines.push_back(line.substr(prefix.size()));
    return lines;
  }

  static std::vector<int> started() {
    std::vector<int> pids;
    for (const std::string& pid : logLines("start ")) pids.push_back(std::stoi(pid));
    return pids;
  }

  fs::path dir_;
  std::vector<std::unique_ptr<CommandProcess>> clients_;
  std::vector<std::string> registered_;
};

TEST_F(DaemonStart, StartsTheDaemonOnlyWhenItDoesNotRun) {
  installDaemon();
  CommandProcess& first = client();
  EXPECT_EQ(ask(first, "init 512"), "0");
  EXPECT_TRUE(started().empty()) << "512 tests nothing";

  EXPECT_EQ(ask(first, "init 0"), "0");
  EXPECT_EQ(started().size(), 1u);
  void* handleBlock = VDEGetNamedSharedMem(kDaemonHandleBlock);
  ASSERT_NE(handleBlock, nullptr) << "published before VDEInit returned";
  EXPECT_GT(std::atoi(static_cast<const char*>(handleBlock)), 0);
  VDEFreeNamedSharedMem(handleBlock);

  EXPECT_EQ(ask(client(), "init 0"), "0");
  EXPECT_EQ(ask(first, "isvde NOSUCH"), "0");
  EXPECT_EQ(started().size(), 1u);
}

TEST_F(DaemonStart, TheStartedDaemonHoldsNoStreamOfTheCaller) {
  installDaemon();
  // Output and error of the client in one pipe, as "out=$(MERLSRV ... 2>&1)" reads them.
  CommandProcess& c = client(true);
  EXPECT_EQ(ask(c, "init 0"), "0");
  ASSERT_EQ(started().size(), 1u);
  c.signal(SIGKILL);
  ASSERT_NE(c.wait(), -1);
  // The daemon runs on for minutes; the pipe ends with the client all the same.
  constexpr auto kBound = std::chrono::seconds(20);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(c.readLine(kBound), std::nullopt);
  EXPECT_LT(std::chrono::steady_clock::now() - start, kBound) << "the daemon holds the pipe";
  EXPECT_EQ(ask(client(), "init 0"), "0") << "the daemon runs";
  EXPECT_EQ(started().size(), 1u);
}

// Ctrl-C at the terminal signals the caller's whole process group: the daemon it started is in a
// session of its own and runs on.
TEST_F(DaemonStart, CtrlCForTheCallerLeavesTheDaemonRunning) {
  installDaemon();
  CommandProcess& c = client();
  ASSERT_EQ(ask(c, "group"), "ok");
  const int group = std::stoi(ask(c, "pid"));
  EXPECT_EQ(ask(c, "init 0"), "0");
  ASSERT_EQ(started().size(), 1u);
  const int daemon = started().front();
  EXPECT_NE(::getpgid(daemon), group);
  const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, daemon, 0));
  ASSERT_GE(pidfd, 0);
  ASSERT_EQ(::kill(-group, SIGINT), 0);
  EXPECT_NE(c.wait(), -1);
  // A daemon that the signal reached would end within moments.
  pollfd ended{pidfd, POLLIN, 0};
  EXPECT_EQ(::poll(&ended, 1, 1000), 0) << "the daemon ended with its caller";
  ::close(pidfd);
  EXPECT_EQ(ask(client(), "init 0"), "0");
  EXPECT_EQ(started().size(), 1u);
}

TEST_F(DaemonStart, IsVDEServerStartsTheDaemonEvenForAnUnknownServer) {
  installDaemon();
  registerServed("SERVED");
  CommandProcess& c = client();
  EXPECT_EQ(ask(c, "isvde NOSUCH"), "0");
  EXPECT_EQ(started().size(), 1u);
  EXPECT_EQ(ask(c, "isvde SERVED"), "1");
}

TEST_F(DaemonStart, HandleIsReadOnceWhileTheDaemonRunsAndARestartIsNoticed) {
  installDaemon();
  registerServed("SRV5");
  registerServed("SRV6");
  CommandProcess& c = client();
  ASSERT_EQ(ask(c, "init 0"), "0");
  const auto readsOf = [](const std::string& answer) {
    return std::stoull(answer.substr(answer.find(' ') + 1));
  };
  const std::uint64_t reads = readsOf(ask(c, "isvde-times 1 SRV5"));
  EXPECT_EQ(ask(c, "isvde-times 200 SRV5"), std::string(200, '1') + " " + std::to_string(reads))
      << "the handle block is not read again while its daemon runs";
  ASSERT_EQ(ask(c, "connect SRV5"), "0");

  ASSERT_EQ(started().size(), 1u);
  killAndWait(started()[0]);
  // The next call finds the daemon gone and starts another, whose window takes the set-up.
  EXPECT_EQ(ask(c, "isvde-times 1 SRV6").substr(0, 2), "1 ");
  EXPECT_EQ(started().size(), 2u);
  EXPECT_EQ(ask(c, "connect SRV6"), "0");
  EXPECT_EQ(logLines("5009 "), (std::vector<std::string>{"SRV5", "SRV6"}));
  EXPECT_EQ(hostCcsid("SRV6"), 37u);
}

TEST_F(DaemonStart, MissingProgramIsTheSystemError) {
  EXPECT_EQ(ask(client(), "init 0"), std::to_string(ENOENT));
}

TEST_F(DaemonStart, WaitForADaemonThatNeverPublishesIsBounded) {
  installDaemon();
  ScopedEnv silent("MERL_STANDIN_SILENT", "1");
  // Returns ETIMEDOUT after 6000 pauses of 5 ms: 30 seconds.
  EXPECT_EQ(ask(client(), "init-unpaused"), std::to_string(ETIMEDOUT) + " 6000 30000");
}

// A daemon that the caller started and that ends at once is noticed at once, not after the
// start's 30-second bound; why the start failed names the daemon's status and the log that
// holds its reason.
TEST_F(DaemonStart, ADaemonThatEndsAtItsStartIsNoticedAtOnce) {
  installDaemon();
  ScopedEnv exits("MERL_STANDIN_EXIT", "255");
  CommandProcess& c = client();
  const std::string logged = "VDEInit:The workstation daemon KTXCTCPD ended at its start";
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(ask(c, "init 0"), std::to_string(ESRCH));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  EXPECT_EQ(ask(c, "why"),
            "The workstation daemon KTXCTCPD ended at its start with status 255; it wrote why to " +
                (merl::nvkcomDir() / "GWQCERRS.LOG").string() + ".");
  EXPECT_EQ(errorLogCount(logged), 1);
  EXPECT_EQ(started().size(), 1u);
}

// The daemon that took a request ends before it answers, and another daemon is published before
// the requester first looks for the answer: the read ends at once and says that the daemon
// ended, rather than waiting out its bound for an answer that no daemon will give.
TEST_F(DaemonStart, AReadWhoseDaemonWasReplacedEndsAtOnce) {
  installDaemon();
  registerServed("SRV7");
  CommandProcess& requester = client();
  ASSERT_EQ(ask(requester, "bound 15000"), "ok");
  ASSERT_EQ(ask(requester, "send SRV7"), "0");
  ASSERT_EQ(started().size(), 1u);
  killAndWait(started()[0]);
  ASSERT_EQ(ask(client(), "init 0"), "0");
  ASSERT_EQ(started().size(), 2u);
  const std::string ended = "VDESpaceRead:the daemon ended before it answered VDEGETFILE";
  const int logged = errorLogCount(ended);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(ask(requester, "receive"), "32756");
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  EXPECT_EQ(errorLogCount(ended), logged + 1);
}

TEST_F(DaemonStart, ConnectXcbHasTheDaemonSetTheAliasUpOnce) {
  installDaemon();
  registerServed("SRV1");
  CommandProcess& c = client();
  EXPECT_EQ(ask(c, "connect SRV1"), "0");
  EXPECT_EQ(started().size(), 1u) << "the daemon was started for the set-up";
  EXPECT_EQ(hostCcsid("SRV1"), 37u);
  EXPECT_EQ(ask(c, "connect SRV1"), "0");
  EXPECT_EQ(logLines("5009 "), std::vector<std::string>{"SRV1"}) << "set up already: no message";
  EXPECT_FALSE(blockFileExists(merl::daemonblocks::threadBlockName(threadBlockOf(c))))
      << "the alias block is released";

  // A long name travels as its first 8 characters; a server without an entry fails, logged.
  const char* kGone = "VDEConnectXCB:No active server after the set-up of alias NOSUCH";
  const int gone = errorLogCount(kGone);
  EXPECT_EQ(ask(c, "connect NOSUCHSERVER"), "133");
  EXPECT_EQ(logLines("5009 ").back(), "NOSUCHSE");
  EXPECT_EQ(ask(c, "connect NOSUCH"), "133");
  EXPECT_EQ(errorLogCount(kGone), gone + 2);
}

TEST_F(DaemonStart, RefusedSetUpReturnsTheSetupState) {
  installDaemon();
  registerServed("SRV2");
  ScopedEnv refuse("MERL_STANDIN_REFUSE", "1");
  CommandProcess& c = client();
  EXPECT_EQ(ask(c, "connect SRV2"), "5");
  EXPECT_EQ(hostCcsid("SRV2"), 0u);
  EXPECT_EQ(ask(c, "connect SRV2"), "5") << "asked again";
  EXPECT_EQ(logLines("5009 ").size(), 2u);
}

TEST_F(DaemonStart, ConnectXcbFailsWhenTheThreadsBlockExistsOrTheDaemonCannotBeReached) {
  registerServed("SRV3");
  CommandProcess& c = client();
  const std::string threadBlock = merl::daemonblocks::threadBlockName(threadBlockOf(c));
  const char* kBusy = "VDEConnectXCB:Error allocating memory for alias SRV3";
  ASSERT_EQ(ask(c, "alloc 1 " + threadBlock + " 9"), "ok");
  EXPECT_EQ(ask(c, "connect SRV3"), "133");
  EXPECT_EQ(errorLogCount(kBusy), 1);
  ASSERT_EQ(ask(c, "free 1"), "ok");

  // A handle block whose window does not exist: the send fails.
  {
    const merl::request::testing::UnreachableDaemon daemon;
    EXPECT_EQ(ask(c, "connect SRV3"), "133");
    EXPECT_EQ(errorLogCount("VDEConnectXCB:Error sending the set-up of alias SRV3"), 1);
  }
  EXPECT_TRUE(started().empty());
}

TEST_F(DaemonStart, KillOfEitherSideLeavesNoBlock) {
  installDaemon();
  registerServed("SRV4");
  CommandProcess& c = client();
  ASSERT_EQ(ask(c, "connect SRV4"), "0");
  ASSERT_EQ(ask(c, "alloc 1 /SHAREMEM/ClientBlock 4"), "ok");
  c.signal(SIGKILL);
  ASSERT_NE(c.wait(), -1);
  EXPECT_EQ(VDEGetNamedSharedMem("/SHAREMEM/ClientBlock"), nullptr);
  EXPECT_FALSE(blockFileExists("/SHAREMEM/ClientBlock"));

  ASSERT_EQ(started().size(), 1u);
  killAndWait(started()[0]);
  // The daemon's locks went with it: its block reads as absent, and its file goes.
  EXPECT_EQ(VDEGetNamedSharedMem(kDaemonHandleBlock), nullptr);
  EXPECT_FALSE(blockFileExists(kDaemonHandleBlock));
}

}  // namespace
