// The STRMERL host server job against a scripted daemon side on loopback.

#include "hostsim/jobs/strmerl_job.h"

#include <gtest/gtest.h>
#include <poll.h>

#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "hostsim/base/data_files.h"
#include "hostsim/host/host_sim.h"
#include "hostsim/testing/raw_client.h"
#include "hostsim/testing/scripted_daemon.h"
#include "platform/testing/test_directory.h"
#include "platform/testing/wait_until.h"

namespace merl::hostsim::testing {
namespace {

using namespace std::chrono_literals;

// `bytes` written into `record` at `at`.
Bytes place(Bytes record, std::size_t at, const Bytes& bytes) {
  std::copy(bytes.begin(), bytes.end(), record.begin() + static_cast<long>(at));
  return record;
}

// A 16-byte signature field: the text's bytes, then zeros.
Bytes field(const std::string& text) {
  Bytes bytes = hex(text);
  bytes.resize(16, 0);
  return bytes;
}

class StrmerlJobTest : public ::testing::Test {
 protected:
  void SetUp() override {
    HostSimOptions o;
    o.daemonAddress = "127.0.0.1";
    o.daemonPort = daemon.port();
    host = std::make_unique<HostSim>(o);
  }

  StrmerlJob& start(const std::string& name, StrmerlOptions o = {}) {
    o.serverName = name;
    o.wait = 10s;
    return host->startStrmerl(std::move(o));
  }

  static void expectEnd(const StrmerlJob& job, StrmerlEnd end) {
    ASSERT_TRUE(job.waitForEnd(merl::testing::kWaitBound));
    EXPECT_EQ(job.end(), end) << job.endLine();
    EXPECT_EQ(job.endLine().rfind("STRMERL " + job.options().serverName + ": ", 0), 0u)
        << job.endLine();
  }

  ScriptedDaemon daemon;
  std::unique_ptr<HostSim> host;
};

TEST_F(StrmerlJobTest, SignatureAndHandshakeByteForByte) {
  const Bytes stamps = place(
      place(place(Bytes(256, 0), 72, hex("07D4 03 0F 09 1E 00")), 79, hex("07D5 06 01 0C 00 00")),
      112, hex("07D6 0B 14 12 2D 1E"));
  const struct {
    const char* name;
    const char* server;
    std::function<void(HostModel&, StrmerlOptions&)> setUp;
    Bytes signature;  // unscrambled
    Bytes handshake;
  } cases[] = {
      // MERLUSR, PASSW0RD, QUSER, SRV1, 000001, SIMHOST, 10SIM00, 720, V7R3M0.
      {"defaults: a user the model does not know, the system CCSID", "SRV1",
       [](HostModel&, StrmerlOptions& o) {
         o.merlUser = "merlusr";
         o.merlPassword = "passw0rd";
       },
       hex("FF 42 01") + field("D4C5D9D3E4E2D9") + field("D7C1E2E2E6F0D9C4") + field("D8E4E2C5D9") +
           field("E2D9E5F1") + field("F0F0F0F0F0F1") + field("E2C9D4C8D6E2E3") +
           field("F1F0E2C9D4F0F0") + field("F7F2F0") + field("E5F7D9F3D4F0") + Bytes(128, 0),
       place(place(place(place(place(place(place(stamps, 0, hex("E2D9E5F1 40404040")), 8,
                                           hex("F6F0F0")),
                                     11, hex("04040000")),
                               32, hex("D8E4E2C5D9 4040404040")),
                         42, hex("F1F0E2C9D4F0F0 404040404040404040")),
                   69, hex("0025")),
             119, hex("F0F0F0F0F0F1 61 D8E4E2C5D9 61 E2D9E5F1 404040404040404040"))},
      {"a known user with CCSID 273, release 3.1.1, interactive, the system's identity", "EDIT2",
       [](HostModel& model, StrmerlOptions& o) {
         UserProfile alice;
         alice.name = "ALICE";
         alice.ccsid = 273;
         model.setUser(alice);
         model.setIdentity({"SYSA", "10ABCDE", "820"});
         o.jobUser = "alice";
         o.release = {3, 1, 1};
         o.interactive = true;
         o.merlUser = "TOM";
         o.merlPassword = "XYZ";
       },
       hex("FF 42 01") + field("E3D6D4") + field("E7E8E9") + field("C1D3C9C3C5") +
           field("C5C4C9E3F2") + field("F0F0F0F0F0F1") + field("E2E8E2C1") +
           field("F1F0C1C2C3C4C5") + field("F8F2F0") + field("E5F7D9F3D4F0") + Bytes(128, 0),
       place(place(place(place(place(place(place(place(stamps, 0, hex("C5C4C9E3F2 404040")), 8,
                                                 hex("F6F0F0")),
                                           11, hex("03010100")),
                                     17, hex("01")),
                               32, hex("C1D3C9C3C5 4040404040")),
                         42, hex("F1F0C1C2C3C4C5 404040404040404040")),
                   69, hex("0111")),
             119, hex("F0F0F0F0F0F1 61 C1D3C9C3C5 61 C5C4C9E3F2 4040404040404040"))},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    StrmerlOptions o;
    c.setUp(host->model(), o);
    StrmerlJob& job = start(c.server, o);

    const FramingPeer peer = daemon.accept();
    EXPECT_EQ(ScriptedDaemon::receiveSignature(peer), c.signature);
    ScriptedDaemon::reply(peer, 0x00);
    EXPECT_EQ(peer.receiveRecord(), c.handshake);
    peer.sendRecord(hex("FF 01"));
    expectEnd(job, StrmerlEnd::kEndRecord);
    EXPECT_TRUE(peer.closed());
  }
}

TEST_F(StrmerlJobTest, RefusedOrUnansweredSignaturesEndTheJob) {
  const struct {
    int status;  // -1: no reply, only the close
    StrmerlEnd end;
  } cases[] = {
      {0x30, StrmerlEnd::kRefused},
      {0x20, StrmerlEnd::kNotTaken},
      {0x31, StrmerlEnd::kBadReply},
      {-1, StrmerlEnd::kNoReply},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.status);
    StrmerlJob& job = start("SRV1");
    const FramingPeer peer = daemon.accept();
    EXPECT_EQ(ScriptedDaemon::receiveSignature(peer).size(), 275u);
    if (c.status >= 0) ScriptedDaemon::reply(peer, static_cast<unsigned char>(c.status));
    if (c.status < 0) ::shutdown(peer.fd(), SHUT_RDWR);
    expectEnd(job, c.end);
    EXPECT_TRUE(peer.closed());
  }
}

// Whether the job's next record has begun to arrive and waits unread (within 10 s).
bool nextRecordWaits(const FramingPeer& peer) {
  pollfd entry{peer.fd(), POLLIN, 0};
  return ::poll(&entry, 1, 10'000) == 1;
}

// A request the request server cannot parse is answered by a reply of status 7 alone.
const Bytes kUnknownRequest = hex("0099 0099 00000000");
const Bytes kStatus7Reply = hex("0099 0099 07 000000 0000");

TEST_F(StrmerlJobTest, EveryRecordGetsOneAnswerEndedByAnEmptyRecord) {
  StrmerlJob& job = start("SRV1");
  FramingPeer peer(-1);
  daemon.acceptJob(&peer);

  peer.sendRecord(kUnknownRequest);
  EXPECT_EQ(peer.receiveRecord(), kStatus7Reply);
  EXPECT_EQ(peer.receiveRecord(), Bytes{});
  // An answer left half read: the job waits until the daemon reads the rest away.
  peer.sendRecord(kUnknownRequest);
  EXPECT_EQ(peer.receiveRecord(), kStatus7Reply);
  // The daemon reads the rest away only once the job waits with its next record.
  EXPECT_TRUE(nextRecordWaits(peer));
  EXPECT_EQ(peer.receiveRecord(), Bytes{});
  peer.sendRecord(kUnknownRequest);
  EXPECT_EQ(peer.receiveRecord(), kStatus7Reply);
  EXPECT_EQ(peer.receiveRecord(), Bytes{});

  peer.sendRecord(hex("FF 01"));
  expectEnd(job, StrmerlEnd::kEndRecord);
  EXPECT_TRUE(peer.closed());
}

// Gets and puts of members of the host model, record by record.
TEST_F(StrmerlJobTest, GetsAndPutsAreAnsweredRecordByRecord) {
  const auto dir = merl::testing::freshTestDirectory("strmerl-");
  std::filesystem::create_directories(dir / "libraries/MYLIB/QTXTSRC");
  writeAtomically(dir / "libraries/MYLIB/QTXTSRC/source.conf", "member HELLO Greeting\n");
  writeAtomically(dir / "libraries/MYLIB/QTXTSRC/HELLO.TXT",
                  "000100231001Hello\n000200231002  x  \n");
  HostSimOptions o;
  o.dataDir = dir;
  o.daemonAddress = "127.0.0.1";
  o.daemonPort = daemon.port();
  host = std::make_unique<HostSim>(o);
  StrmerlJob& job = start("SRV1");
  FramingPeer peer(-1);
  daemon.acceptJob(&peer);

  // {1,1}: options 0, mode 0, LL name, an empty second name.
  const Bytes getHello =
      hex("0001 0001 00000000 00 0014") + ebcdic("MYLIB/QTXTSRC(HELLO)") + hex("0000");
  const std::vector<Bytes> helloAnswer = {
      hex("0001 0001 00 000000 0000 00000000"),
      hex("0011") + ebcdic("000100231001Hello"),
      hex("0011") + ebcdic("000200231002  x  "),
      hex("FFFF 0000"),
      {},
  };
  peer.sendRecord(getHello);
  for (const Bytes& record : helloAnswer) EXPECT_EQ(peer.receiveRecord(), record);

  // The same get, its answer left half read until the next request comes.
  peer.sendRecord(getHello);
  EXPECT_EQ(peer.receiveRecord(), helloAnswer[0]);
  EXPECT_TRUE(nextRecordWaits(peer));
  for (std::size_t i = 1; i < helloAnswer.size(); ++i) peer.receiveRecord();

  // {1,3} as the request alone (options, mode, LL name, LL format text, an empty stamp), then a
  // record holding the member's records and the end FF FF.
  peer.sendRecord(hex("0001 0003 00000000 00 0012") + ebcdic("MYLIB/QTXTSRC(NEW)") + hex("0010") +
                  ebcdic("RECFM=F LRECL=92") + hex("0000"));
  EXPECT_EQ(peer.receiveRecord(), Bytes{});  // unfinished: the empty record alone
  peer.sendRecord(hex("0011") + ebcdic("000100240101First") + hex("0011") +
                  ebcdic("000200240102Other") + hex("FFFF"));
  const Bytes reply = peer.receiveRecord();
  ASSERT_GE(reply.size(), 14u);
  EXPECT_EQ(Bytes(reply.begin(), reply.begin() + 14), hex("0001 0003 00 000000 0000 00000000"));
  EXPECT_EQ(peer.receiveRecord(), Bytes{});

  const Bytes getNew =
      hex("0001 0001 00000000 00 0012") + ebcdic("MYLIB/QTXTSRC(NEW)") + hex("0000");
  peer.sendRecord(getNew);
  EXPECT_EQ(peer.receiveRecord(), helloAnswer[0]);
  EXPECT_EQ(peer.receiveRecord(), hex("0011") + ebcdic("000100240101First"));
  EXPECT_EQ(peer.receiveRecord(), hex("0011") + ebcdic("000200240102Other"));
  EXPECT_EQ(peer.receiveRecord(), hex("FFFF 0000"));
  EXPECT_EQ(peer.receiveRecord(), Bytes{});

  // A put still waiting for its records: the end record ends the job all the same, and the put
  // stores nothing.
  peer.sendRecord(hex("0001 0003 00000000 00 0013") + ebcdic("MYLIB/QTXTSRC(LEFT)") + hex("0000"));
  EXPECT_EQ(peer.receiveRecord(), Bytes{});
  peer.sendRecord(hex("FF 01"));
  expectEnd(job, StrmerlEnd::kEndRecord);
  EXPECT_FALSE(std::filesystem::exists(dir / "libraries/MYLIB/QTXTSRC/LEFT"));
}

TEST_F(StrmerlJobTest, FaultsAsTheDaemonSeesThem) {
  const struct {
    const char* rule;
    std::function<void(const FramingPeer&)> daemonSide;
    StrmerlEnd end;
  } cases[] = {
      {"job=SRV1 handshake=none",
       [](const FramingPeer& peer) {
         // The end record goes out at once: a handshake would stand where its CONFIRM is due.
         peer.sendRecord(hex("FF 01"));
       },
       StrmerlEnd::kEndRecord},
      {"job=SRV1 handshake-length=0",
       [](const FramingPeer& peer) {
         EXPECT_EQ(peer.receiveRecord(), Bytes{});
         peer.sendRecord(hex("FF 01"));
       },
       StrmerlEnd::kEndRecord},
      {"job=SRV1 release=0.0.0.1",
       [](const FramingPeer& peer) {
         const Bytes handshake = peer.receiveRecord();
         ASSERT_EQ(handshake.size(), 256u);
         EXPECT_EQ(Bytes(handshake.begin() + 11, handshake.begin() + 15), hex("00000001"));
         peer.sendRecord(hex("FF 01"));
       },
       StrmerlEnd::kEndRecord},
      {"job=SRV1 silent=request",
       [](const FramingPeer& peer) {
         peer.receiveRecord();
         peer.sendRecord(kUnknownRequest);
         EXPECT_FALSE(peer.closed(300ms));
         ::shutdown(peer.fd(), SHUT_RDWR);
       },
       StrmerlEnd::kFault},
      {"job=SRV1 drop-after=1",
       [](const FramingPeer& peer) {
         peer.receiveRecord();
         peer.sendRecord(kUnknownRequest);
         EXPECT_EQ(peer.receiveRecord(), kStatus7Reply);
         EXPECT_TRUE(peer.closed());
       },
       StrmerlEnd::kFault},
      {"job=SRV1 ack=wrong",
       [](const FramingPeer& peer) {
         peer.receiveRecord();
         peer.send(hex("01 FE 00 0C 00 0C 00 00 03 00 00 08") + kUnknownRequest);
         peer.expect(hex("01 FE 00 0C 00 0C 00 00"));
         ::shutdown(peer.fd(), SHUT_RDWR);
       },
       StrmerlEnd::kLost},
      {"job=SRV1 chunk=oversized",
       [](const FramingPeer& peer) {
         peer.receiveRecord();
         peer.sendRecord(kUnknownRequest);
         peer.expect(hex("01 FE 80 01 80 01 00 00 03 00 00 0A") + kStatus7Reply);
         ::shutdown(peer.fd(), SHUT_RDWR);
       },
       StrmerlEnd::kLost},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rule);
    host->faults().clear();
    host->faults().add(c.rule);
    StrmerlJob& job = start("SRV1");
    const FramingPeer peer = daemon.accept();
    EXPECT_EQ(ScriptedDaemon::receiveSignature(peer).size(), 275u);
    ScriptedDaemon::reply(peer, 0x00);
    c.daemonSide(peer);
    expectEnd(job, c.end);
  }
}

TEST_F(StrmerlJobTest, TheReleaseOptionAndTwoJobsOfOneName) {
  StrmerlOptions o;
  o.release = {5, 1, 0};
  StrmerlJob& first = start("SAME", o);
  const Bytes handshake = daemon.acceptJob();
  EXPECT_EQ(Bytes(handshake.begin() + 11, handshake.begin() + 15), hex("05010000"));
  StrmerlJob& second = start("SAME");
  FramingPeer peer(-1);
  const Bytes again = daemon.acceptJob(&peer);
  EXPECT_EQ(Bytes(again.begin(), again.begin() + 8), ebcdic("SAME", 8));
  peer.sendRecord(hex("FF 01"));
  expectEnd(second, StrmerlEnd::kEndRecord);
  EXPECT_EQ(first.end(), StrmerlEnd::kRunning);
}

}  // namespace
}  // namespace merl::hostsim::testing
