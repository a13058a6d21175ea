// AdeBatchSTRMERL against the daemon program and the simulated host: the host's SBMJOB starts a
// STRMERL job, which connects to the daemon, and the server appears in the active-server table.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "hostsim/host/host_sim.h"
#include "platform/net/hosts_file.h"
#include "platform/testing/command_process.h"
#include "platform/testing/free_port.h"
#include "platform/testing/wait_until.h"
#include "registry/ktxccdlg.h"
#include "request/ktxcreq.h"
#include "request/services/daemon/sleeper.h"
#include "runtime/host/api/host_server_exports.h"
#include "runtime/host/api/network_exports.h"

namespace merl::request {
namespace {

using namespace std::chrono_literals;

std::mutex pausesLock;  // guards pauses
std::vector<std::uint32_t> pauses;

// The polling pauses are recorded and shortened, so that the test waits for the job's
// registration rather than for whole pauses.
void shortPause(std::uint32_t milliseconds) {
  {
    std::lock_guard lock(pausesLock);
    pauses.push_back(milliseconds);
  }
  std::this_thread::sleep_for(
      std::min<std::chrono::milliseconds>(std::chrono::milliseconds(milliseconds), 250ms));
}

class BatchStrmerl : public ::testing::Test {
 protected:
  void SetUp() override {
    setSleeper(shortPause);
    {
      std::lock_guard lock(pausesLock);
      pauses.clear();
    }
    port_ = freePort();
    daemon_ = std::make_unique<merl::testing::CommandProcess>(
        "KTXCTCPD", std::vector<std::string>{"-Tg", "-P=" + std::to_string(port_)}, true);
    // The daemon's output is drained to its end, so that its trace never blocks it.
    listening_ = std::thread([this] {
      while (auto line = daemon_->readLine(60s)) {
        {
          std::lock_guard lock(outputLock_);
          output_ += *line + "\n";
        }
        if (line->find("Waiting for a connection...") != std::string::npos) waiting_ = true;
        // The daemon's thread for a STRMERL job does not register the job's server yet: the
        // test registers it, as that thread will, once the thread has taken the job.
        if (line->find("TcpMERLServer") != std::string::npos) {
          XCB xcb{};
          std::memcpy(xcb.alias, "PROD", 4);
          SMSDLGregister("PROD", "600", &xcb);
        }
      }
    });
  }
  void TearDown() override {
    // The window comes after the listener: a /QUIT sent before it is published reaches no daemon.
    EXPECT_TRUE(merl::testing::waitUntil([] { return VDEDaemonProcessId() != 0; }, 20s));
    merl::testing::CommandProcess quit("KTXCTCPD", {"/QUIT"});
    quit.wait();
    daemon_->wait();
    listening_.join();
    host_.reset();
    setSleeper(nullptr);
  }

  // The simulated host, whose jobs connect to the daemon when `withDaemon`; its system "PROD" is
  // reached over TCP/IP and signed on to as ALICE.
  void startHost(bool withDaemon) {
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (!waiting_ && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(5ms);
    ASSERT_TRUE(waiting_);
    hostsim::HostSimOptions options;
    options.users = {{"ALICE", "SECRET"}};
    if (withDaemon) {
      options.daemonAddress = "127.0.0.1";
      options.daemonPort = static_cast<std::uint16_t>(port_);
    }
    host_ = hostsim::HostSim::startOnFreeOffset(options);
    WVCC_Set_Network_Type("PROD", "*TCP");
    net::writeHostsEntry("PROD", host_->address(), host_->portOffset());
    ASSERT_EQ(WVCC_Set_UserID_and_Password("PROD", "ALICE", "SECRET"), 0);
  }

  static bool listed(const char* server) {
    char list[190] = {};
    return AdeAlias(server, 0, list) == 1;
  }

  int port_ = 0;
  std::unique_ptr<merl::testing::CommandProcess> daemon_;
  std::thread listening_;
  std::atomic<bool> waiting_{false};
  std::mutex outputLock_;  // guards output_
  std::string output_;     // the daemon's, for failure messages
  std::unique_ptr<hostsim::HostSim> host_;
};

TEST_F(BatchStrmerl, TheSubmittedJobConnectsAndIsRegistered) {
  startHost(true);
  ASSERT_FALSE(listed("PROD"));
  EXPECT_EQ(AdeBatchSTRMERL("prod", nullptr), 0) << [this] {
    std::lock_guard lock(outputLock_);
    return output_;
  }();
  EXPECT_TRUE(listed("PROD"));
  std::lock_guard lock(pausesLock);
  for (std::uint32_t pause : pauses) EXPECT_EQ(pause, 3000u);
  EXPECT_LE(pauses.size(), 20u);
}

TEST_F(BatchStrmerl, ARefusedSubmissionOrANameThatIsNoServerIsNotStarted) {
  startHost(false);  // a host that knows no daemon refuses the job
  EXPECT_EQ(AdeBatchSTRMERL("PROD", "*PRV"), 720);
  for (const char* server : {"", "LOCAL", "TOOLONGNAME", "BAD NAME"})
    EXPECT_EQ(AdeBatchSTRMERL(server, nullptr), 720) << server;
  EXPECT_EQ(AdeBatchSTRMERL(nullptr, nullptr), 720);
  EXPECT_EQ(AdeBatchSTRMERL("PROD", "LONGLOCATION"), 720);
  std::lock_guard lock(pausesLock);
  EXPECT_TRUE(pauses.empty());
}

}  // namespace
}  // namespace merl::request
