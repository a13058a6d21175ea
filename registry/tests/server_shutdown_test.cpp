// Server shutdown without a host job behind the channel: unknown and daemon-served servers are
// answered at once, the other modes wait four pauses of 250 ms for the entry to go.

#include <gtest/gtest.h>

#include <vector>

#include "platform/base/sleeper.h"
#include "registry/tests/registry_fixture.h"

namespace merl::registry::testing {
namespace {

std::vector<std::uint32_t> pauses;
void recordPause(std::uint32_t milliseconds) { pauses.push_back(milliseconds); }

class ServerShutdownTest : public RegistryTest {
 protected:
  void SetUp() override {
    RegistryTest::SetUp();
    pauses.clear();
    previous_ = setSleeper(recordPause);
  }
  void TearDown() override { setSleeper(previous_); }
  Sleeper previous_ = nullptr;
};

TEST_F(ServerShutdownTest, UnknownAndDaemonServedServersAreAnsweredAtOnce) {
  XCB served = xcbWith("VSERV");
  served.daemonConnected = 1;
  ASSERT_EQ(registerServer("VSERV", "600", served), 0);
  EXPECT_EQ(SMSDLGshutdown("NOSUCH", 1), -9);
  EXPECT_EQ(SMSDLGshutdown(nullptr, 1), -9);
  EXPECT_EQ(SMSDLGshutdown("vserv", 2), 0);
  EXPECT_TRUE(pauses.empty());
  EXPECT_EQ(names(), table({"VSERV"}));
}

TEST_F(ServerShutdownTest, WithoutAChannelTheEntryStaysAndTheModeDecides) {
  ASSERT_EQ(registerServer("PROD"), 0);
  struct Case {
    std::uint32_t mode;
    std::int16_t result;
  };
  // Only the low 16 bits of the mode count: 0x10000 is a probe, 0x10001 a shutdown.
  for (const Case c : {Case{2, -8}, Case{0x10000, 0}, Case{0x10001, 0}, Case{0, 0}}) {
    pauses.clear();
    EXPECT_EQ(SMSDLGshutdown("prod", c.mode), c.result) << c.mode;
    EXPECT_EQ(pauses, (std::vector<std::uint32_t>{250, 250, 250, 250})) << c.mode;
    EXPECT_EQ(names(), table({"PROD"}));
  }
  EXPECT_EQ(data().nActiveServers, 1);
}

}  // namespace
}  // namespace merl::registry::testing
