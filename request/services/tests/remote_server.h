#pragma once
// Test fixture: the simulated host in this process and a server registered in the active-server
// table whose address is a location at that host, reached over TCP/IP and signed on to as ALICE.

#include <cstring>
#include <string>

#include "hostsim/tests/host_fixture.h"
#include "platform/net/hosts_file.h"
#include "registry/ktxccdlg.h"
#include "runtime/host/api/host_server_exports.h"
#include "runtime/host/api/network_exports.h"

namespace merl::request::testing {

class RemoteServerFixture : public merl::hostsim::testing::HostFixture {
 protected:
  static constexpr const char* kServer = "RAPI";

  void SetUp() override {
    HostFixture::SetUp();
    static int locations = 0;
    location = "RLOC" + std::to_string(++locations);
    WVCC_Set_Network_Type(location.c_str(), "*TCP");
    merl::net::writeHostsEntry(location, host->address(), host->portOffset());
    ASSERT_EQ(WVCC_Set_UserID_and_Password(location.c_str(), "ALICE", "SECRET"), 0);
    XCB xcb{};
    std::memcpy(xcb.alias, kServer, std::strlen(kServer));
    std::strncpy(xcb.address, location.c_str(), sizeof xcb.address - 1);
    xcb.hostClass = 6;
    ASSERT_EQ(SMSDLGregister(kServer, "600", &xcb), 0);
  }
  void TearDown() override {
    VDEExitProc(kServer);
    HostFixture::TearDown();
  }

  std::string location;
};

}  // namespace merl::request::testing
