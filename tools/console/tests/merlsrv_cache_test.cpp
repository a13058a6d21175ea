// MERLSRV's ( CACHE against the workstation daemon and the STRMERL jobs of the simulated host (all
// real processes): the list and message text cached for a server answer once its host job has
// ended, for that server only; a server never seen gets none; a later host that registers the
// same server name gets answers of its own.

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "hostsim/base/data_files.h"
#include "platform/testing/scoped_env.h"
#include "platform/testing/test_directory.h"
#include "request/testing/strmerl_relay.h"
#include "tools/console/tests/merlsrv_run.h"

namespace merl::console {
namespace {

namespace fs = std::filesystem;
using testing::runMerlsrv;
using Lines = std::vector<std::string>;

constexpr char kNoMoreData[] = "I There is no more data.";
// The line for a server that is not active and has no answer in the cache: it names the server.
std::string noCachedAnswerOf(const std::string& server) {
  return "E The host server \"" + server +
         "\" is not active, and the shadow-file cache holds no answer of it to this request.";
}

class MerlsrvCacheTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::freshTmpDir();
    fs::create_directories(host_ / "users");
    hostsim::writeAtomically(host_ / "users/ALICE", "liblist MYLIB QGPL\n");
  }
  void TearDown() override {
    if (relay_) relay_->stop();
  }

  // The host as the system `system`: MYLIB/QTXTSRC holds the one member `member`, and the second
  // level of message USR0001 in MYLIB/MYMSGF is `text`.
  void seedHost(const std::string& system, const std::string& member, const std::string& text) {
    const fs::path lib = host_ / "libraries/MYLIB";
    fs::remove_all(lib);
    fs::create_directories(lib / "QTXTSRC");
    hostsim::writeAtomically(host_ / "host.conf", "name " + system + "\n");
    hostsim::writeAtomically(lib / ("QTXTSRC/" + member + ".TXT"), "000100231001Text\n");
    hostsim::writeAtomically(lib / "MYMSGF.msgf", "USR0001 30|First level|" + text + "\n");
  }
  // Ends the host and so the jobs of both servers; false when the daemon did not see them end.
  bool endHost(std::size_t times) {
    relay_->signalHost(SIGTERM);
    for (const char* server : {"MYSRV", "OTHSRV"}) {
      const std::string ended = std::string("Server thread for ") + server + " has ended normally.";
      if (!relay_->waitForTrace("TcpMERLServer", ended, std::chrono::seconds(30), times))
        return false;
    }
    return true;
  }

  static std::vector<std::string> list(const char* server) {
    return {"LIST", server, "mylib/qtxtsrc(*all)", "(", "CACHE"};
  }
  static std::vector<std::string> message(const char* server) {
    return {"MSG", server, "usr0001", "mylib/mymsgf", "(", "CACHE"};
  }
  // The run's exit status and lines: what each command answers.
  static void expectAnswer(const std::vector<std::string>& command, int status,
                           const Lines& lines) {
    const auto run = runMerlsrv(command);
    EXPECT_EQ(run.status, status) << ::testing::PrintToString(command);
    EXPECT_EQ(run.lines, lines) << ::testing::PrintToString(command);
  }

  fs::path host_ = merl::testing::freshTestDirectory("merlsrv-cache-host-");
  fs::path cache_ = merl::testing::freshTestDirectory("merlsrv-cache-");
  merl::testing::ScopedEnv cacheDir_{"MERLCACHEDIR", cache_.c_str()};
  std::unique_ptr<request::testing::StrmerlRelay> relay_;
};

TEST_F(MerlsrvCacheTest, CachedAnswersServeTheirServerOnceItsJobHasEnded) {
  seedHost("HOSTA", "ALPHA", "Text of host A");
  request::testing::StrmerlRelayOptions options;
  options.servers = {"MYSRV", "OTHSRV"};
  options.data = host_;
  relay_ = std::make_unique<request::testing::StrmerlRelay>(options);
  ASSERT_TRUE(relay_->ready()) << relay_->failure();
  // OTHSRV caches its message, MYSRV its list and message.
  expectAnswer(message("OTHSRV"), 0, {"Text of host A"});
  expectAnswer(list("MYSRV"), 1, {"ALPHA ", kNoMoreData});
  expectAnswer(message("MYSRV"), 0, {"Text of host A"});

  ASSERT_TRUE(endHost(1));
  expectAnswer(list("MYSRV"), 1, {"ALPHA ", kNoMoreData});
  expectAnswer(message("MYSRV"), 0, {"Text of host A"});
  // MYSRV's list is not OTHSRV's; a server never seen has nothing cached.
  expectAnswer(list("OTHSRV"), 1, {noCachedAnswerOf("OTHSRV")});
  expectAnswer(message("OTHSRV"), 0, {"Text of host A"});
  expectAnswer(list("NONE"), 1, {noCachedAnswerOf("NONE")});
  expectAnswer(message("NONE"), 1, {noCachedAnswerOf("NONE")});
  // With no host server active at all, *FIRST takes any server's cached answer; a refresh, which
  // no host can give, takes a named server's own.
  expectAnswer(list("*FIRST"), 1, {"ALPHA ", kNoMoreData});
  for (const char* server : {"MYSRV", "OTHSRV"}) {
    std::vector<std::string> refresh = list(server);
    refresh.push_back("REFRESH");
    expectAnswer(refresh, 1,
                 server == std::string("MYSRV") ? Lines{"ALPHA ", kNoMoreData}
                                                : Lines{noCachedAnswerOf(server)});
  }

  // Another system registers the same server names: its answers are its own, also once its jobs
  // have ended in turn.
  seedHost("HOSTB", "BETA", "Text of host B");
  ASSERT_TRUE(relay_->restartHost()) << relay_->failure();
  for (const char* server : {"MYSRV", "OTHSRV"}) {
    ASSERT_TRUE(relay_->waitForTrace("TcpAddSvrName",
                                     std::string("Server name '") + server + "' added.",
                                     std::chrono::seconds(30), 2));
  }
  expectAnswer(list("MYSRV"), 1, {"BETA ", kNoMoreData});
  expectAnswer(message("MYSRV"), 0, {"Text of host B"});
  ASSERT_TRUE(endHost(2));
  expectAnswer(list("MYSRV"), 1, {"BETA ", kNoMoreData});
  expectAnswer(message("MYSRV"), 0, {"Text of host B"});
}

}  // namespace
}  // namespace merl::console
