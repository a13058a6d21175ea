// Failures that tests ask of the simulated host, seen from a client on loopback.

#include <gtest/gtest.h>

#include "hostsim/testing/host_fixture.h"
#include "platform/base/byte_order.h"

namespace merl::hostsim::testing {
namespace {

const Bytes kSeeds = hex("0000001c 0000 e008 00000000 00000001 0008 7001 00000000 12345678");

TEST_F(HostFixture, RefusalIsPerUserAndServer) {
  host->faults().add("server=remote-command user=alice refuse=3/5");
  host->faults().add("server=central user=bob refuse=2/7 times=1");
  struct Case {
    ServerKind kind;
    const char* user;
    const char* password;
    const char* codes;
  } cases[] = {
      {ServerKind::kRemoteCommand, "ALICE", "SECRET", "0003 0005"},
      {ServerKind::kRemoteCommand, "ALICE", "SECRET", "0003 0005"},  // every time
      {ServerKind::kRemoteCommand, "BOB", "BOBPW", "0000 0000"},
      {ServerKind::kCentral, "ALICE", "SECRET", "0000 0000"},
      {ServerKind::kCentral, "BOB", "BOBPW", "0002 0007"},
      {ServerKind::kCentral, "BOB", "BOBPW", "0000 0000"},  // once only
  };
  for (const auto& c : cases) {
    RawClient client(port(c.kind));
    std::uint16_t sid = traitsOf(c.kind).serverId;
    Bytes reply = signOn(client, sid, c.user, c.password);
    EXPECT_EQ(Bytes(reply.begin() + 20, reply.end()), hex(c.codes))
        << traitsOf(c.kind).name << " " << c.user;
  }
}

TEST_F(HostFixture, RefusedSeedsExchangeGivesNoSeedAndNoSignOn) {
  host->faults().add("server=remote-command request=0x7001 refuse=1/2 times=1");
  RawClient c(port(ServerKind::kRemoteCommand));
  EXPECT_EQ(c.exchange(kSeeds),
            hex("00000020 0000 e008 00000000 00000001 000c f001 0001 0002 0000000000000000"));
  EXPECT_EQ(c.exchange(hex("00000034 0000 e008 00000000 00000001 0020 7002 01 01 00000010 1104") +
                       ebcdic("ALICE", 10) + hex("0000000e 1105 0102030405060708")),
            hex("00000018 0000 e008 00000000 00000001 0004 f002 0004 0001"))
      << "a start-server without a seed is out of sequence";
  // The rule fired once: the next sign-on gets its seed.
  RawClient again(port(ServerKind::kRemoteCommand));
  EXPECT_EQ(signOn(again, 0xE008, "ALICE", "SECRET"),
            hex("00000018 0000 e008 00000000 00000001 0004 f002 0000 0000"));
}

TEST_F(HostFixture, DropAfterClosesWithoutAnswering) {
  // Sign-on is two records; the third is not answered. Once only: the reconnect works.
  host->faults().add("server=remote-command drop-after=2 times=1");
  auto first = commandSession();
  first->send(runCommandRequest("CHGJOB"));
  Bytes got;
  EXPECT_TRUE(first->closedByPeer(merl::testing::kWaitBound, &got));
  EXPECT_TRUE(got.empty());
  auto second = commandSession();
  EXPECT_EQ(getU16BE(second->exchange(runCommandRequest("CHGJOB")).data() + 20), 0);
}

TEST_F(HostFixture, DelayedReplyComesLate) {
  host->faults().add("server=remote-command user=ALICE request=0x1002 delay-ms=300 times=1");
  auto c = commandSession();
  auto start = std::chrono::steady_clock::now();
  c->exchange(runCommandRequest("CHGJOB"));
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(300));
  // Another user's reply does not wait for ALICE's delay: one of a minute, longer than the common
  // bound, which a reply that waited for it could not come within, whatever the machine's load.
  host->faults().add("server=remote-command user=ALICE request=0x1002 delay-ms=60000");
  auto other = commandSession("BOB", "BOBPW");
  start = std::chrono::steady_clock::now();
  other->exchange(runCommandRequest("CHGJOB"));
  EXPECT_LT(std::chrono::steady_clock::now() - start, merl::testing::kWaitBound);
}

TEST_F(HostFixture, TruncatedAndShortenedReplies) {
  host->faults().add("server=remote-command request=0x7001 truncate=10 times=1");
  {
    RawClient c(port(ServerKind::kRemoteCommand));
    c.send(kSeeds);
    Bytes got;
    EXPECT_TRUE(c.closedByPeer(merl::testing::kWaitBound, &got));
    EXPECT_EQ(got, hex("00000020 0000 e008 0000"));  // the first 10 bytes of the reply
  }
  host->faults().add("server=remote-command request=0x7001 shorten=22 times=1");
  {
    RawClient c(port(ServerKind::kRemoteCommand));
    // A record whose length says 22: consistent, but too short for the seed.
    EXPECT_EQ(c.exchange(kSeeds), hex("00000016 0000 e008 00000000 00000001 000c f001 0000"));
    EXPECT_EQ(c.exchange(kSeeds).size(), 32u);  // the connection goes on
  }
  host->faults().add("server=remote-command request=0x7001 return-code=5 times=1");
  {
    RawClient c(port(ServerKind::kRemoteCommand));
    const Bytes reply = c.exchange(kSeeds);
    ASSERT_EQ(reply.size(), 32u);
    EXPECT_EQ(Bytes(reply.begin() + 20, reply.begin() + 22), hex("0005"));
    const Bytes next = c.exchange(kSeeds);
    EXPECT_EQ(Bytes(next.begin() + 20, next.begin() + 22), hex("0000"));  // once only
  }
}

TEST(HostSimFaults, ComeFromTheDataDirectory) {
  auto dir =
      std::filesystem::temp_directory_path() / ("hostsim-faults-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  {
    std::ofstream(dir / "faults") << "# refuse BOB everywhere\nuser=BOB refuse=3/8\n";
    HostSimOptions o;
    o.dataDir = dir;
    o.users = {{"BOB", "BOBPW"}};
    auto host = HostSim::startOnFreeOffset(o);
    RawClient c(host->port(ServerKind::kCentral));
    Bytes reply = signOn(c, 0xE000, "BOB", "BOBPW");
    EXPECT_EQ(Bytes(reply.begin() + 20, reply.end()), hex("0003 0008"));
  }
  {
    std::ofstream(dir / "faults") << "user=BOB refuse=3\n";
    HostSimOptions o;
    o.dataDir = dir;
    EXPECT_THROW(HostSim h(o), HostSimError);
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace merl::hostsim::testing
