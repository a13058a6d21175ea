#pragma once
// Test helper: ends the daemon that a request of this test process started. Such a daemon is
// detached and outlives the test; left running, every test that started one would leave it
// behind for good.

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

#include "platform/testing/command_process.h"
#include "platform/testing/wait_until.h"
#include "request/ktxcreq.h"

namespace merl::request::testing {

// Asks the daemon of this run's home to end ("KTXCTCPD /QUIT") and kills it when it has not
// ended within `bound`. Nothing when no daemon runs, or when the handle block is this process's
// own (a stand-in such as UnreachableDaemon).
inline void endStartedDaemon(std::chrono::milliseconds bound = std::chrono::seconds(20)) {
  const pid_t daemon = static_cast<pid_t>(VDEDaemonProcessId());
  if (daemon <= 0 || daemon == ::getpid()) return;
  const auto ended = [daemon] { return ::kill(daemon, 0) != 0 && errno == ESRCH; };
  merl::testing::CommandProcess quit("KTXCTCPD", {"/QUIT"});
  quit.wait(bound);
  if (!merl::testing::waitUntil(ended, bound)) {
    ADD_FAILURE() << "the daemon " << daemon << " did not end when asked";
    ::kill(daemon, SIGKILL);
  }
}

// Ends the started daemon when the test program's run ends; for programs whose tests start one
// through their requests without a host of their own.
class EndsStartedDaemon : public ::testing::Environment {
 public:
  void TearDown() override { endStartedDaemon(); }
};

}  // namespace merl::request::testing
