#pragma once
// The simulated host in this process, with daemon-served aliases in the active-server table whose
// addresses name it; ALICE (current library ALIB) signs on for them.

#include <cstring>
#include <string>
#include <vector>

#include "hostsim/testing/host_fixture.h"
#include "platform/net/hosts_file.h"
#include "registry/ktxccdlg.h"
#include "request/ktxcreq.h"
#include "runtime/host/security/security_manager.h"

namespace merl::daemon::testing {

class ServedAliasFixture : public merl::hostsim::testing::HostFixture {
 protected:
  void SetUp() override {
    HostFixture::SetUp();
    host->model().createLibrary("ALIB");
    merl::hostsim::UserProfile alice = *host->model().user("ALICE");
    alice.currentLibrary = "ALIB";
    host->model().setUser(alice);
  }
  void TearDown() override {
    for (const std::string& alias : aliases_) VDEExitProc(alias.c_str());
  }

  // A daemon-served alias whose address names the simulated host; signed on as ALICE unless
  // `credentials` is false (the headless prompt then cancels).
  std::string alias(bool appc = false, bool credentials = true) {
    static int count = 0;
    const std::string name = "DSRV" + std::to_string(++count);
    const std::string location = "DLOC" + std::to_string(count);
    merl::net::writeHostsEntry(location, host->address(), host->portOffset());
    if (credentials) SecurityManager::setTempLogon("ALICE", "SECRET", location);
    XCB xcb{};
    std::memcpy(xcb.alias, name.data(), name.size());
    std::strncpy(xcb.address, location.c_str(), sizeof xcb.address - 1);
    xcb.daemonConnected = 1;
    xcb.linkKind1 = appc ? 1 : 0;
    EXPECT_EQ(SMSDLGregister(name.c_str(), "600", &xcb), 0);
    aliases_.push_back(name);
    return name;
  }
  static XCB& xcb(const std::string& alias) { return SMSDLGactive(alias.c_str())->xcb; }

 private:
  std::vector<std::string> aliases_;
};

}  // namespace merl::daemon::testing
