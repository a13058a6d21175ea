#pragma once
// A server of the active-server table whose address is a location at a simulated host, reached
// over TCP/IP and signed on to as ALICE: for the fixtures of tests and the programs that show
// windows against such a host.

#include <algorithm>
#include <cstring>
#include <string>

#include "hostsim/host/host_sim.h"
#include "platform/net/hosts_file.h"
#include "registry/ktxccdlg.h"
#include "runtime/host/api/host_server_exports.h"
#include "runtime/host/api/network_exports.h"

namespace merl::request::testing {

// Points `location` at the host (a TCP/IP system with ALICE's password) unless `server` is to
// share a location pointed at before, and registers `server` at it. 0, else the failed call's
// code.
inline int registerRemoteServer(const char* server, const std::string& location,
                                const hostsim::HostSim* host) {
  if (host) {
    WVCC_Set_Network_Type(location.c_str(), "*TCP");
    merl::net::writeHostsEntry(location, host->address(), host->portOffset());
    if (const int rc = WVCC_Set_UserID_and_Password(location.c_str(), "ALICE", "SECRET"); rc != 0)
      return rc;
  }
  XCB xcb{};
  std::memcpy(xcb.alias, server, std::min(std::strlen(server), sizeof xcb.alias));
  std::strncpy(xcb.address, location.c_str(), sizeof xcb.address - 1);
  xcb.hostClass = 6;
  return SMSDLGregister(server, "600", &xcb);
}

}  // namespace merl::request::testing
