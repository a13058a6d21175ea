// The pooled connections at process exit: each ends its session once, whether the pool's exit
// routine or the library's termination gets to it.

#include <gtest/gtest.h>

#include <cstdlib>

#include "hostsim/host/host_sim.h"
#include "platform/base/merl_home.h"
#include "platform/net/hosts_file.h"
#include "platform/testing/child_process.h"
#include "runtime/host/api/host_server_exports.h"
#include "runtime/host/api/network_exports.h"
#include "runtime/host/hostserver/host_server_back_ends.h"
#include "runtime/testing/host_server_fixture.h"

namespace {

using wvcc::testing::awaitLogLines;
using wvcc::testing::logLinesWith;

TEST(HostServerPoolExit, EveryPooledConnectionEndsItsSessionOnceWhenTheProcessExits) {
  // The child is made before any thread of this process: it signs on to two systems and leaves
  // through the ordinary exit path.
  merl::testing::SignalPipe offset;
  merl::testing::ChildProcess child([&] {
    const long portOffset = offset.receiveU32();
    if (portOffset < 0) return 2;
    for (const char* system : {"EXIT1", "EXIT2"}) {
      WVCC_Set_Network_Type(system, "*TCP");
      merl::net::writeHostsEntry(system, "127.0.0.1", portOffset);
      if (WVCC_Set_UserID_and_Password(system, "ALICE", "SECRET") != 0) return 3;
      U2 ccsid = 0;
      if (wvcc::serverCcsidTcp(system, &ccsid) != 0) return 4;
    }
    std::exit(0);
  });

  merl::hostsim::HostSimOptions options;
  options.users = {{"ALICE", "SECRET"}};
  options.logFile = merl::merlHome() / "pool-exit.log";
  auto host = merl::hostsim::HostSim::startOnFreeOffset(options);
  offset.sendU32(static_cast<std::uint32_t>(host->portOffset()));
  EXPECT_EQ(child.wait(), 0);
  EXPECT_EQ(logLinesWith(options.logFile, "sign-on of ALICE: 0/0"), 2);
  EXPECT_EQ(awaitLogLines(options.logFile, "end of session", 2), 2);
}

}  // namespace
