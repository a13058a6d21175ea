// A cached request is the first call of a client while no daemon runs, for a server that the
// daemon serves once it runs (the server table names it): the cache asks whether the daemon
// serves the server, which starts the daemon, and the host answers. The client runs as a copy
// in a folder of the test's own, beside a program under the daemon's name that starts the
// daemon on a free port, so that the daemon the client starts never takes the default one.

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "hostsim/base/data_files.h"
#include "hostsim/host/host_sim.h"
#include "platform/base/merl_home.h"
#include "platform/testing/command_process.h"
#include "platform/testing/scoped_env.h"
#include "platform/testing/test_directory.h"
#include "request/ktxcreq.h"
#include "request/testing/daemon_on_a_free_port.h"
#include "request/testing/served_aliases.h"

namespace {

namespace fs = std::filesystem;
using merl::testing::CommandProcess;
using merl::testing::ScopedEnv;

constexpr auto kBound = std::chrono::seconds(30);
constexpr char kAlias[] = "CCSYS";
// CCSID 939 in the simulated host's table: the result of a new shadow file, then the count, the
// value and the elements.
constexpr char kFilledAnswer[] = "709 4 4865 1172 1027 370 300";
constexpr char kCachedAnswer[] = "0 4 4865 1172 1027 370 300";

class ShadowCacheDaemonStart : public ::testing::Test {
 protected:
  void SetUp() override {
    daemonBefore_ = VDEDaemonProcessId() != 0;
    ASSERT_FALSE(daemonBefore_) << "a daemon runs before the test";
    fs::create_directories(dir_ / "host/users");
    fs::create_directories(dir_ / "host/libraries/ALIB");
    merl::hostsim::writeAtomically(dir_ / "host/users/ALICE", "password SECRET\ncurlib ALIB\n");
    merl::hostsim::HostSimOptions options;
    options.dataDir = dir_ / "host";
    options.address = "127.0.0.1";
    host_ = merl::hostsim::HostSim::startOnFreeOffset(options);
    ASSERT_NE(host_, nullptr);
    merl::request::testing::configureServedAliases(
        {{kAlias, "127.0.0.1", host_->portOffset(), "ALICE", "SECRET"}});

    fs::create_directories(dir_ / "client/path");
    fs::create_directories(dir_ / "cache");
    fs::copy_file(merl::programDir() / "first_cached_request",
                  dir_ / "client/first_cached_request");
    merl::request::testing::putDaemonOnAFreePort(dir_ / "client");
  }

  // Ends the daemon the client started, if any: asked to quit, killed when it has not ended.
  void TearDown() override {
    const auto daemon = static_cast<pid_t>(VDEDaemonProcessId());
    if (daemonBefore_ || daemon == 0) return;
    CommandProcess quit("KTXCTCPD", {"/QUIT"});
    quit.wait(kBound);
    if (!merl::testing::processEnded(daemon, kBound)) {
      ADD_FAILURE() << "the daemon " << daemon << " did not end when asked";
      ::kill(daemon, SIGKILL);
      merl::testing::processEnded(daemon, kBound);
    }
  }

  // The line of a client started from the test's folder, with a PATH on which no daemon lies.
  std::optional<std::string> firstCachedRequest() {
    ScopedEnv path("PATH", (dir_ / "client/path").c_str());
    ScopedEnv libraries("MERL_LIBPATH", merl::programDir().c_str());
    CommandProcess client((dir_ / "client/first_cached_request").string(), {kAlias});
    std::optional<std::string> line = client.readLine(kBound);
    if (client.wait(kBound) == -1) {
      ADD_FAILURE() << "the client did not end";
      client.signal(SIGKILL);
    }
    return line;
  }

  fs::path dir_ = merl::testing::freshTestDirectory("cache-daemon-start-");
  ScopedEnv cacheDir_{"MERLCACHEDIR", (dir_ / "cache").c_str()};
  std::unique_ptr<merl::hostsim::HostSim> host_;
  bool daemonBefore_ = true;  // a daemon not the test's ran when it began: it is left alone
};

TEST_F(ShadowCacheDaemonStart, AFirstCachedRequestStartsTheDaemonAndTheHostAnswers) {
  EXPECT_EQ(firstCachedRequest(), kFilledAnswer);
  EXPECT_NE(VDEDaemonProcessId(), 0u) << "no daemon was started";
  // A later client finds the answer kept under the server's key.
  EXPECT_EQ(firstCachedRequest(), kCachedAnswer);
}

}  // namespace
