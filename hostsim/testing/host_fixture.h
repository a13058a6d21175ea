#pragma once
// A simulated host started in-process on a free port offset, with a few users, for the tests
// that talk to its servers over loopback.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "hostsim/host/host_sim.h"
#include "hostsim/testing/raw_client.h"

namespace merl::hostsim::testing {

class HostFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    HostSimOptions o;
    o.users = {{"ALICE", "SECRET"}, {"BOB", "BOBPW"}};
    o.logFile = logFile;
    host = HostSim::startOnFreeOffset(o);
    UserProfile expired;
    expired.name = expired.password = "OLDPW";
    expired.expired = true;
    host->model().setUser(expired);
    UserProfile german;
    german.name = "HANS";
    german.password = "HANSPW";
    german.ccsid = 273;
    host->model().setUser(german);
  }

  std::uint16_t port(ServerKind kind) const { return host->port(kind); }

  // A connection to the remote-command server, signed on as `user`.
  std::unique_ptr<RawClient> commandSession(const std::string& user = "ALICE",
                                            const std::string& password = "SECRET") {
    auto c = std::make_unique<RawClient>(port(ServerKind::kRemoteCommand));
    Bytes reply = signOn(*c, 0xE008, user, password);
    EXPECT_EQ(reply, hex("00000018 0000 e008 00000000 00000001 0004 f002 0000 0000"));
    return c;
  }

  // The host's log, when a test sets it before SetUp runs.
  std::filesystem::path logFile;
  std::unique_ptr<HostSim> host;
};

}  // namespace merl::hostsim::testing
