// The pauses of polling loops and the daemon path as the request library starts: the real pause
// waits at least as long as asked, an installed sleeper takes its place, and the default asks the
// daemon whether a server is daemon-served, for set-ups and for requests.

#include "request/services/daemon/sleeper.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <vector>

#include "platform/testing/wait_until.h"
#include "request/services/daemon/daemon_path.h"
#include "request/streams/transport/adecb.h"
#include "request/testing/unreachable_daemon.h"

namespace {

using namespace merl::request;

std::vector<std::uint32_t> asked;
void recordPause(std::uint32_t milliseconds) { asked.push_back(milliseconds); }

TEST(Sleeper, RealPauseWaitsAtLeastAsLongAsAsked) {
  const auto start = std::chrono::steady_clock::now();
  pause(30);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(30));
}

TEST(Sleeper, InstalledSleeperTakesThePauses) {
  asked.clear();
  EXPECT_EQ(setSleeper(recordPause), nullptr);
  // A real pause of ten minutes would outlast the common bound, however loaded the machine.
  const auto start = std::chrono::steady_clock::now();
  pause(600000);
  pause(5);
  EXPECT_LT(std::chrono::steady_clock::now() - start, merl::testing::kWaitBound);
  EXPECT_EQ(asked, (std::vector<std::uint32_t>{600000, 5}));
  EXPECT_EQ(setSleeper(nullptr), recordPause);
}

TEST(DaemonPathDefault, AsksTheDaemonAndCarriesRequestsToIt) {
  // A handle block whose window does not exist: the daemon counts as running, so nothing is
  // started, and a set-up cannot reach it.
  const merl::request::testing::UnreachableDaemon daemon;
  DaemonPath& path = daemonPath();
  EXPECT_EQ(path.isVDEServer("ANY"), 0);
  EXPECT_EQ(path.connectXcb("ANY"), 133);
  EXPECT_FALSE(path.xcb("ANY"));
  char buffer[4];
  int length = sizeof buffer;
  EXPECT_EQ(path.spaceRead(buffer, &length, nullptr), 133);
  EXPECT_EQ(length, 0);
  EXPECT_EQ(path.sendRequest(nullptr, buffer, 4, "*YES      "), 133);
  // A request for a server without an entry goes to the daemon, which cannot be reached.
  ADECB adecb;
  setServer(adecb, "ANY");
  std::memcpy(adecb.programName, "VDEMSGTEXT", sizeof adecb.programName);
  EXPECT_EQ(path.sendRequest(&adecb, buffer, 4, "*YES      "), 133);
}

}  // namespace
