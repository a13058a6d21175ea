// The DDM server over real sockets, with literal DSS: sign-on, jobs, chains, segments, remote
// commands, faults and malformed input.

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "hostsim/ddm/tests/ddm_fixture.h"
#include "platform/base/byte_order.h"

namespace merl::hostsim::testing {
namespace {

// The EXCSAT reply of the first job of a host (version 7.3.0), with the DSS format given.
Bytes excsatReply(std::uint8_t format, std::uint16_t level = 5) {
  return hex("0038 d0") + Bytes{format} + hex("0001 0032 1443 0019 115e") +
         ebcdic("000001/QUSER/QDDMSRVR") + hex("000d 115a") + ebcdic("V07R03M00") +
         hex("0008 1404 1440") + u16(level);
}

bool contains(const Bytes& haystack, const Bytes& needle) {
  return std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end()) !=
         haystack.end();
}

using DdmServerTest = DdmFixture;

TEST_F(DdmServerTest, SignOnAnswersByTheCredentials) {
  host->faults().add("server=ddm user=BOB refuse=16/1");
  struct Case {
    const char* user;
    const char* password;
    const char* check;  // severity and security check code
    const char* next;   // the answer to a remote command afterwards
  } cases[] = {
      {"alice", "secret", "0000 0005 11a4 00", "124b 0006 1149 0000"},
      {"OLDPW", "OLDPW", "0008 0005 11a4 0e", "121c 0006 1149 0008"},
      {"ALICE", "WRONG", "0008 0005 11a4 0f", "121c 0006 1149 0008"},
      {"NOBODY", "X", "0008 0005 11a4 13", "121c 0006 1149 0008"},
      {"BOB", "BOBPW", "0010 0005 11a4 01", "121c 0006 1149 0008"},  // the fault's pair
  };
  for (const auto& k : cases) {
    auto c = connect();
    EXPECT_EQ(c->exchangeChain(accsecRequest(2)), kAccsecReply) << k.user;
    EXPECT_EQ(c->exchangeChain(secchkRequest(3, k.user, k.password)),
              hex("0015 d002 0003 000f 1219 0006 1149") + hex(k.check))
        << k.user;
    EXPECT_EQ(c->exchangeChain(submitRequest(4, "CHGJOB")),
              hex("0010 d002 0004 000a") + hex(k.next))
        << k.user;
  }
}

TEST_F(DdmServerTest, EachConnectionIsAJobThatOthersFindByItsName) {
  auto ddm = connect();
  EXPECT_EQ(ddm->exchangeChain(excsatRequest()), excsatReply(0x02));
  auto command = commandSession();
  const Bytes name = ebcdic("QDDMSRVR", 10) + ebcdic("QUSER", 10) + ebcdic("000001");
  auto ccsids = [&] {
    Bytes reply = command->exchange(jobInformationRequest(name, 376));
    EXPECT_EQ(getU16BE(reply.data() + 18), 0x8003);
    EXPECT_EQ(reply.size(), 36u + 376u);
    EXPECT_EQ(Bytes(reply.begin() + 36 + 8, reply.begin() + 36 + 34), name);
    return std::pair{getU32BE(reply.data() + 36 + 300), getU32BE(reply.data() + 36 + 372)};
  };
  EXPECT_EQ(ccsids(), (std::pair{37u, 37u}));  // the system's, until someone signs on
  EXPECT_EQ(ddm->exchangeChain(accsecRequest(2)), kAccsecReply);
  EXPECT_EQ(ddm->exchangeChain(secchkRequest(3, "HANS", "HANSPW")),
            hex("0015 d002 0003 000f 1219 0006 1149 0000 0005 11a4 00"));
  EXPECT_EQ(ccsids(), (std::pair{273u, 273u}));
  // A job whose CCSID is 65535 tells the CCSID its texts are read in at 372.
  EXPECT_EQ(ddm->exchangeChain(submitRequest(4, "CHGJOB CCSID(65535)")),
            hex("0010 d002 0004 000a 124b 0006 1149 0000"));
  EXPECT_EQ(ccsids(), (std::pair{65535u, 37u}));

  ddm.reset();  // the job ends with its connection
  Bytes reply;
  for (int i = 0; i < 1000; ++i) {
    reply = command->exchange(jobInformationRequest(name, 376));
    if (getU16BE(reply.data() + 18) != 0x8003) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(getU16BE(reply.data() + 18), 0x8002);
  EXPECT_EQ(getU16BE(reply.data() + 20), 0x0500);
  EXPECT_TRUE(contains(reply, ebcdic("CPF3C53")));
}

TEST_F(DdmServerTest, AChainIsAnsweredWithOneChainInItsOrder) {
  auto c = connect();
  EXPECT_EQ(c->exchangeChain(excsatRequest(0x41, 1) + accsecRequest(2)),
            excsatReply(0x42) + kAccsecReply);
  // EXCSAT is answered whenever it comes, also after the sign-on.
  EXPECT_EQ(c->exchangeChain(secchkRequest(3, "ALICE", "SECRET")),
            hex("0015 d002 0003 000f 1219 0006 1149 0000 0005 11a4 00"));
  EXPECT_EQ(c->exchangeChain(excsatRequest()), excsatReply(0x02));
}

TEST_F(DdmServerTest, RefusedRequestsKeepTheConnection) {
  struct Case {
    bool signOnFirst;
    Bytes request;
    const char* reply;
  } cases[] = {
      {false, submitRequest(4, "CHGJOB"), "0010 d002 0004 000a 121c 0006 1149 0008"},
      {true, dss(0x01, 4, item(0x1111, {})), "0010 d002 0004 000a 1250 0006 1149 0008"},
      {true, dss(0x01, 4, item(0x1041, {}) + item(0x1041, {})),
       "0010 d002 0004 000a 124c 0006 1149 0008"},
      {true, dss(0x01, 4, item(0xD006, item(0xD103, {}) + item(0xD103, {}))),
       "0010 d002 0004 000a 124c 0006 1149 0008"},
      {true, dss(0x01, 4, item(0x106D, item(0x11A2, hex("03")))),
       "0010 d002 0004 000a 124c 0006 1149 0008"},
      {true, secchkRequest(4, "ALICE", "SECRET"), "0010 d002 0004 000a 1245 0006 1149 0008"},
  };
  for (const auto& k : cases) {
    auto c = k.signOnFirst ? signedOn() : connect();
    EXPECT_EQ(c->exchangeChain(k.request), hex(k.reply)) << k.reply;
    EXPECT_EQ(c->exchangeChain(excsatRequest()).size(), 0x38u) << k.reply;
  }
}

TEST_F(DdmServerTest, RemoteCommandsRunForTheJobAndFailuresCarryTheirMessages) {
  auto c = signedOn();
  EXPECT_EQ(c->exchangeChain(submitRequest(4, "CRTLIB DDMLIB")),
            hex("0010 d002 0004 000a 124b 0006 1149 0000"));
  EXPECT_TRUE(host->model().libraryExists("DDMLIB"));

  auto reply = splitChain(c->exchangeChain(submitRequest(5, "NOSUCHCMD")));
  ASSERT_EQ(reply.size(), 1u);
  EXPECT_EQ(reply[0].format, 0x02);
  EXPECT_EQ(reply[0].correlation, 5);
  auto messages = itemsOf(reply[0].body);
  ASSERT_EQ(messages.size(), 3u);
  EXPECT_EQ(messages[0], (std::pair{std::uint16_t{0x1254}, hex("0006 1149 0008")}));
  const std::pair<const char*, const char*> expected[] = {{"CPD0030", "02"}, {"CPF0006", "15"}};
  for (std::size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(messages[i + 1].first, 0xD201);
    auto fields = itemsOf(messages[i + 1].second);
    ASSERT_EQ(fields.size(), 4u);
    EXPECT_EQ(fields[0], (std::pair{std::uint16_t{0x1149}, u16(30)}));
    EXPECT_EQ(fields[1], (std::pair{std::uint16_t{0xD112}, ebcdic(expected[i].first)}));
    EXPECT_EQ(fields[2].first, 0xD116);  // the text, its length first
    EXPECT_EQ(getU16BE(fields[2].second.data()), fields[2].second.size() - 2);
    EXPECT_EQ(fields[3], (std::pair{std::uint16_t{0xD117}, ebcdic(expected[i].second)}));
  }
}

TEST_F(DdmServerTest, LongDssTravelInSegmentsBothWays) {
  auto c = signedOn();
  // A 70,000-byte command whose keyword comes back in a message text of 65,535 bytes.
  const std::string keyword(70000, 'K');
  const Bytes request =
      segmentedRequest(4, item(0xD006, item(0xD103, ebcdic("CHGJOB " + keyword + "(1)"))));
  ASSERT_EQ(getU16BE(request.data()), 0xFFFF);
  const Bytes wire = c->exchangeChain(request);
  // The reply's pieces: 0x7FFF bytes marked continued, then the rest.
  ASSERT_GT(wire.size(), 2u * 0x7FFF);
  EXPECT_EQ(getU16BE(wire.data()), 0xFFFF);
  EXPECT_EQ(Bytes(wire.begin() + 2, wire.begin() + 6), hex("d002 0004"));
  EXPECT_EQ(getU16BE(wire.data() + 0x7FFF), 0xFFFF);
  EXPECT_EQ(getU16BE(wire.data() + 2 * 0x7FFF), wire.size() - 2 * 0x7FFF);
  auto reply = splitChain(wire);
  ASSERT_EQ(reply.size(), 1u);
  auto messages = itemsOf(reply[0].body);
  ASSERT_EQ(messages.size(), 3u);
  auto fields = itemsOf(messages[1].second);
  ASSERT_EQ(fields.size(), 4u);
  EXPECT_EQ(fields[1].second, ebcdic("CPD0043"));
  EXPECT_EQ(fields[2].second.size(), 2u + 65535u);
  EXPECT_EQ(getU16BE(fields[2].second.data()), 65535);
  EXPECT_TRUE(contains(fields[2].second, ebcdic(std::string(1000, 'K'))));
}

TEST_F(DdmServerTest, FaultsAlterTheReplies) {
  struct Case {
    const char* rule;
    Bytes request;
    Bytes reply;  // empty: the connection closes unanswered
  } cases[] = {
      {"server=ddm request=0x1041 omit=0x115A times=1", excsatRequest(),
       hex("002b d002 0001 0025 1443 0019 115e") + ebcdic("000001/QUSER/QDDMSRVR") +
           hex("0008 1404 1440 0005")},
      {"server=ddm request=0x1041 value=0x1440:4 times=1", excsatRequest(), excsatReply(0x02, 4)},
      {"server=ddm request=0x106D value=0x11A2:4 times=1", accsecRequest(2),
       hex("0010 d002 0002 000a 14ac 0006 11a2 0004")},
      {"server=ddm request=0x106D shorten=12 times=1", accsecRequest(2),
       hex("000c d002 0002 000a 14ac 0006")},
      {"server=ddm request=0x106D truncate=9 times=1", accsecRequest(2), {}},
      {"server=ddm request=0x1041 drop-after=0 times=1", excsatRequest(), {}},
      {"server=remote-command request=0x1041 drop-after=0", excsatRequest(), excsatReply(0x02)},
  };
  for (const auto& k : cases) {
    host->faults().clear();
    host->faults().add(k.rule);
    auto c = connect();
    c->send(k.request);
    if (k.reply.empty()) {
      Bytes got;
      EXPECT_TRUE(c->closedByPeer(merl::testing::kWaitBound, &got)) << k.rule;
      EXPECT_EQ(got, std::string(k.rule).find("truncate") != std::string::npos
                         ? Bytes(kAccsecReply.begin(), kAccsecReply.begin() + 9)
                         : Bytes{})
          << k.rule;
    } else {
      EXPECT_EQ(c->receiveChain(), k.reply) << k.rule;
      EXPECT_EQ(c->exchangeChain(accsecRequest(2)), kAccsecReply) << k.rule;  // once only
    }
    host.reset();
    SetUp();  // a new host: the job numbers start again
  }
}

TEST_F(DdmServerTest, DelayedRepliesComeLate) {
  host->faults().add("server=ddm user=ALICE request=0xD006 delay-ms=300");
  for (const char* user : {"ALICE", "BOB"}) {
    auto c = signedOn(user, user == std::string("ALICE") ? "SECRET" : "BOBPW");
    const auto start = std::chrono::steady_clock::now();
    c->exchangeChain(submitRequest(4, "CHGJOB"));
    EXPECT_EQ(std::chrono::steady_clock::now() - start >= std::chrono::milliseconds(300),
              user == std::string("ALICE"));
  }
}

TEST_F(DdmServerTest, MalformedDssClosesOnlyItsConnection) {
  auto bystander = signedOn();
  const Bytes cases[] = {
      hex("0005 d001 0001"),                                     // length below the header
      hex("000a c001 0001 0004 1041"),                           // no 0xD0
      hex("000a d003 0001 0004 d405"),                           // an object without its request
      hex("000a d002 0001 0004 1041"),                           // a reply sent to the server
      hex("000a d041 0001 0004 1041 000a d003 0002 0004 d405"),  // object of another request
      hex("800a d001 0001 0004 1041 8002 0002"),  // an empty segment that announces more
      hex("800a d001 0001 0004 1041 0001"),       // a segment length below its header
  };
  for (const auto& bytes : cases) {
    auto c = connect();
    c->send(bytes);
    Bytes got;
    EXPECT_TRUE(c->closedByPeer(merl::testing::kWaitBound, &got));
    EXPECT_TRUE(got.empty());
  }
  EXPECT_EQ(bystander->exchangeChain(submitRequest(4, "CHGJOB")),
            hex("0010 d002 0004 000a 124b 0006 1149 0000"));
}

}  // namespace
}  // namespace merl::hostsim::testing
