#pragma once
// Test fixture: the simulated host in this process and a server registered in the active-server
// table whose address is a location at that host, reached over TCP/IP and signed on to as ALICE.

#include <string>

#include "hostsim/testing/host_fixture.h"
#include "request/testing/remote_server_setup.h"

namespace merl::request::testing {

class RemoteServerFixture : public merl::hostsim::testing::HostFixture {
 protected:
  static constexpr const char* kServer = "RAPI";

  void SetUp() override {
    HostFixture::SetUp();
    static int locations = 0;
    location = "RLOC" + std::to_string(++locations);
    ASSERT_EQ(registerRemoteServer(kServer, location, host.get()), 0);
  }
  void TearDown() override {
    VDEExitProc(kServer);
    HostFixture::TearDown();
  }

  std::string location;
};

}  // namespace merl::request::testing
