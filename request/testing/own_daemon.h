#pragma once
// Test helper: a workstation daemon of the test's own, on a free port. The request library starts
// KTXCTCPD itself when no daemon runs, on the workstation's default port, where a user's own
// daemon may listen; a test whose requests would start one runs this one first, which they find
// and use instead. It is ended when the object goes: asked with "KTXCTCPD /QUIT", killed when it
// has not ended within the bound.
//
// The test program names KTXCTCPD among the programs it starts.

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <optional>
#include <string>

#include "platform/testing/command_process.h"
#include "platform/testing/free_port.h"
#include "platform/testing/wait_until.h"
#include "request/ktxcreq.h"

namespace merl::request::testing {

class OwnDaemon {
 public:
  explicit OwnDaemon(std::chrono::milliseconds bound = std::chrono::seconds(30))
      : bound_(bound), daemon_("KTXCTCPD", {"-B-", "-P=" + std::to_string(freePort())}) {}
  ~OwnDaemon() {
    merl::testing::CommandProcess quit("KTXCTCPD", {"/QUIT"});
    quit.wait(bound_);
    if (daemon_.wait(bound_) == -1) {
      ADD_FAILURE() << "the daemon " << daemon_.pid() << " did not end when asked";
      daemon_.signal(SIGKILL);
    }
  }
  OwnDaemon(const OwnDaemon&) = delete;
  OwnDaemon& operator=(const OwnDaemon&) = delete;

  // True once the request library finds this daemon running (its handle block names it); false
  // when it did not within the bound.
  bool ready() {
    const auto pid = static_cast<std::uint32_t>(daemon_.pid());
    return merl::testing::waitUntil([pid] { return VDEDaemonProcessId() == pid; }, bound_);
  }

 private:
  std::chrono::milliseconds bound_;
  merl::testing::CommandProcess daemon_;
};

// A daemon of the run's own for every test of a program whose requests would start one. Its
// tear-down comes before that of the run's home (test_home.cpp registers the home first), whose
// named objects the quit needs.
class DaemonOfItsOwn : public ::testing::Environment {
 public:
  void SetUp() override {
    daemon_.emplace();
    ASSERT_TRUE(daemon_->ready()) << "the test's own daemon did not start";
  }
  void TearDown() override { daemon_.reset(); }

 private:
  std::optional<OwnDaemon> daemon_;
};

}  // namespace merl::request::testing
