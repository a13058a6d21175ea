// The host job's end of the daemon's framing, against literal bytes on a socket pair, and its
// signature record against the golden record both sides check.

#include "hostsim/jobs/host_job_connection.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <future>
#include <string>

#include "common/signature_scramble.h"
#include "hostsim/jobs/job_signature.h"
#include "hostsim/testing/raw_client.h"
#include "platform/testing/framing_peer.h"

namespace merl::hostsim::testing {
namespace {

using namespace std::chrono_literals;

// The bound of every wait: each only ends an exchange that went wrong, so it is generous enough
// that a busy machine never ends a sound one.
constexpr auto kBound = 30s;

Bytes pattern(std::size_t size) {
  Bytes b(size);
  for (std::size_t i = 0; i < size; ++i) b[i] = static_cast<std::uint8_t>(i % 251);
  return b;
}

Bytes slice(const Bytes& b, std::size_t from, std::size_t to) {
  return Bytes(b.begin() + static_cast<long>(from), b.begin() + static_cast<long>(to));
}

// The daemon's end of a socket pair, speaking literal bytes; the job's end is a connection.
class HostJobConnectionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    int fds[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
    daemon_ = fds[0];
    job_ = std::make_unique<HostJobConnection>(fds[1], -1, kBound);
  }
  void TearDown() override {
    job_.reset();
    if (daemon_ >= 0) ::close(daemon_);
  }

  void send(const Bytes& bytes) const { merl::testing::FramingPeer(daemon_).send(bytes); }
  Bytes receive(std::size_t size) const {
    return merl::testing::FramingPeer(daemon_).receive(size, kBound);
  }
  void expect(const Bytes& bytes) const { merl::testing::FramingPeer(daemon_).expect(bytes); }
  // Nothing more arrives before the job closes or 300 ms pass.
  void expectNothing() const {
    pollfd p{daemon_, POLLIN, 0};
    if (::poll(&p, 1, 300) == 1) {
      std::uint8_t b;
      EXPECT_EQ(::recv(daemon_, &b, 1, MSG_DONTWAIT), 0) << "unexpected byte";
    }
  }

  int daemon_ = -1;
  std::unique_ptr<HostJobConnection> job_;
};

TEST_F(HostJobConnectionTest, ReceivedRecordIsAcknowledgedAndConfirmedByteForByte) {
  auto reading = std::async(std::launch::async, [this] {
    Bytes record;
    return job_->receiveRecord(record) ? record : Bytes{0xEE};
  });
  send(hex("01 FE 00 07 00 07 AB CD 03 00 00 03 41 42 43"));
  expect(hex("FE 01 00 07 00 07 AB CD"));
  expect(hex("01 FE 00 04 00 04 00 00 04 00 00 00"));
  send(hex("FE 01 00 04 00 04 00 00"));
  EXPECT_EQ(reading.get(), hex("41 42 43"));
}

// A message's acknowledgement and its CONFIRM go out in one send: the daemon wakes once for both.
TEST_F(HostJobConnectionTest, AMessagesAcknowledgementAndConfirmComeInOneSend) {
  auto reading = std::async(std::launch::async, [this] {
    Bytes record;
    return job_->receiveRecord(record) ? record : Bytes{0xEE};
  });
  send(hex("01 FE 00 06 00 06 00 00 03 00 00 02 41 42"));
  pollfd p{daemon_, POLLIN, 0};
  ASSERT_EQ(::poll(&p, 1, static_cast<int>(std::chrono::milliseconds(kBound).count())), 1);
  Bytes got(64);
  const ssize_t n = ::recv(daemon_, got.data(), got.size(), 0);
  got.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
  EXPECT_EQ(got, hex("FE 01 00 06 00 06 00 00 01 FE 00 04 00 04 00 00 04 00 00 00"));
  send(hex("FE 01 00 04 00 04 00 00"));
  EXPECT_EQ(reading.get(), hex("41 42"));
}

// A put carries its whole member in one record: one larger than 64 MiB arrives whole.
TEST_F(HostJobConnectionTest, ARecordLargerThan64MiBArrivesWhole) {
  const Bytes big = pattern((std::size_t{64} << 20) + 4099);
  auto reading = std::async(std::launch::async, [this] {
    Bytes record;
    return job_->receiveRecord(record) ? record : Bytes{0xEE};
  });
  HostJobConnection sender(::dup(daemon_), -1, kBound);
  ASSERT_TRUE(sender.sendRecord(big)) << sender.error();
  const Bytes got = reading.get();
  EXPECT_EQ(got.size(), big.size()) << job_->error();
  EXPECT_TRUE(got == big);
}

TEST_F(HostJobConnectionTest, ReceivedRecordsMayComeInMessagesAndBlocksOfAnyShape) {
  const Bytes big = pattern(40000);
  const struct {
    const char* name;
    std::vector<Bytes> chunks;  // each acknowledged; a complete message is confirmed
    std::vector<bool> confirmAfter;
    Bytes record;
  } cases[] = {
      {"header and data as two blocks",
       {hex("01 FE 00 04 00 04 00 00 03 00 00 03"), hex("01 FE 00 03 00 03 00 00 58 59 5A")},
       {false, true},
       hex("58 59 5A")},
      {"a short DATA, then DONE",
       {hex("01 FE 00 05 00 05 00 00 02 00 00 01 41"),
        hex("01 FE 00 05 00 05 00 00 03 00 00 01 42")},
       {true, true},
       hex("41 42")},
      {"a DATA of 32,768 in two chunks, then DONE",
       {hex("01 FE 80 04 80 00 00 00 02 00 80 00") + slice(big, 0, 32764),
        hex("01 FE 80 04 00 04 00 00") + slice(big, 32764, 32768),
        hex("01 FE 1C 44 1C 44 00 00 03 00 1C 40") + slice(big, 32768, 40000)},
       {false, true, true},
       big},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto reading = std::async(std::launch::async, [this] {
      Bytes record;
      return job_->receiveRecord(record) ? record : Bytes{0xEE};
    });
    for (std::size_t i = 0; i < c.chunks.size(); ++i) {
      send(c.chunks[i]);
      expect(hex("FE 01") + slice(c.chunks[i], 2, 6) + hex("00 00"));
      if (c.confirmAfter[i]) {
        expect(hex("01 FE 00 04 00 04 00 00 04 00 00 00"));
        send(hex("FE 01 00 04 00 04 00 00"));
      }
    }
    EXPECT_EQ(reading.get(), c.record);
  }
}

TEST_F(HostJobConnectionTest, SentRecordsAreFullDataMessagesAndOneDone) {
  const Bytes big = pattern(40000);
  const struct {
    const char* name;
    Bytes record;
    std::vector<Bytes> chunks;  // as they must go out; each message's last is confirmed
    std::vector<bool> confirmAfter;
  } cases[] = {
      {"empty record", {}, {hex("01 FE 00 04 00 04 00 00 03 00 00 00")}, {true}},
      {"end record", hex("FF 01"), {hex("01 FE 00 06 00 06 00 00 03 00 00 02 FF 01")}, {true}},
      {"40,000 bytes",
       big,
       {hex("01 FE 80 04 80 00 00 00 02 00 80 00") + slice(big, 0, 32764),
        hex("01 FE 80 04 00 04 00 00") + slice(big, 32764, 32768),
        hex("01 FE 1C 44 1C 44 00 00 03 00 1C 40") + slice(big, 32768, 40000)},
       {false, true, true}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto writing = std::async(std::launch::async, [&] { return job_->sendRecord(c.record); });
    for (std::size_t i = 0; i < c.chunks.size(); ++i) {
      expect(c.chunks[i]);
      send(hex("FE 01") + slice(c.chunks[i], 2, 6) + hex("00 00"));
      if (c.confirmAfter[i]) {
        send(hex("01 FE 00 04 00 04 00 00 04 00 00 00"));
        expect(hex("FE 01 00 04 00 04 00 00"));  // a CONFIRM is acknowledged, never confirmed
      }
    }
    EXPECT_TRUE(writing.get()) << job_->error();
  }
  expectNothing();
}

TEST_F(HostJobConnectionTest, WhatTheDaemonNeverSendsIsMalformed) {
  const struct {
    const char* name;
    bool write;  // the job sends the record 41 42 43, else it reads one
    Bytes daemonSends;
    Bytes jobAnswers;  // before it fails
  } cases[] = {
      {"ack with the header's signature", true, hex("01 FE 00 07 00 07 00 00"), {}},
      {"ack with a wrong count", true, hex("FE 01 00 07 00 06 00 00"), {}},
      {"DATA where the CONFIRM is due", true,
       hex("FE 01 00 07 00 07 00 00 01 FE 00 04 00 04 00 00 02 00 00 00"),
       hex("FE 01 00 04 00 04 00 00")},
      {"chunk with a wrong signature",
       false,
       hex("01 FF 00 07 00 07 00 00 03 00 00 03 41 42 43"),
       {}},
      {"empty chunk", false, hex("01 FE 00 07 00 00 00 00"), {}},
      {"chunk over 32,768", false, hex("01 FE FF FF 80 01 00 00"), {}},
      {"chunk beyond its block", false, hex("01 FE 00 05 00 07 00 00 03 00 00 03 41 42 43"), {}},
      {"message type 1", false, hex("01 FE 00 04 00 04 00 00 01 00 00 00"),
       hex("FE 01 00 04 00 04 00 00")},
      {"an unasked CONFIRM", false, hex("01 FE 00 04 00 04 00 00 04 00 00 00"),
       hex("FE 01 00 04 00 04 00 00")},
      {"more data than announced", false, hex("01 FE 00 06 00 06 00 00 03 00 00 01 41 42"),
       hex("FE 01 00 06 00 06 00 00")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    auto operation = std::async(std::launch::async, [&] {
      Bytes record;
      return c.write ? job_->sendRecord(hex("41 42 43")) : job_->receiveRecord(record);
    });
    if (c.write) expect(hex("01 FE 00 07 00 07 00 00 03 00 00 03 41 42 43"));
    send(c.daemonSends);
    if (!c.jobAnswers.empty()) expect(c.jobAnswers);
    EXPECT_FALSE(operation.get());
    EXPECT_TRUE(job_->malformed()) << job_->error();
  }
}

TEST_F(HostJobConnectionTest, FaultsShowOnTheWire) {
  // A withheld acknowledgement: nothing is answered, and the job waits for the close.
  job_->injectFault(LinkFault::kWithholdAck);
  auto reading = std::async(std::launch::async, [this] {
    Bytes record;
    return job_->receiveRecord(record);
  });
  send(hex("01 FE 00 05 00 05 00 00 03 00 00 01 41"));
  expectNothing();
  ::shutdown(daemon_, SHUT_RDWR);
  EXPECT_FALSE(reading.get());

  // A wrong acknowledgement carries the chunk header's signature.
  TearDown();
  SetUp();
  job_->injectFault(LinkFault::kWrongAck);
  reading = std::async(std::launch::async, [this] {
    Bytes record;
    return job_->receiveRecord(record);
  });
  send(hex("01 FE 00 05 00 05 12 34 03 00 00 01 41"));
  expect(hex("01 FE 00 05 00 05 12 34"));
  ::shutdown(daemon_, SHUT_RDWR);
  EXPECT_FALSE(reading.get());

  // An oversized chunk announces 32,769 bytes and carries them.
  TearDown();
  SetUp();
  job_->injectFault(LinkFault::kOversizedChunk);
  auto writing = std::async(std::launch::async, [this] { return job_->sendRecord(hex("41")); });
  const Bytes chunk = receive(8 + 32769);
  ASSERT_EQ(chunk.size(), 8u + 32769u);
  EXPECT_EQ(slice(chunk, 0, 13), hex("01 FE 80 01 80 01 00 00 03 00 00 01 41"));
  ::shutdown(daemon_, SHUT_RDWR);
  EXPECT_FALSE(writing.get());
}

// Over TCP each write goes at once, whoever made the socket: a write that follows another
// without a read between would otherwise wait for the peer's delayed acknowledgement, about
// 40 ms on every record.
TEST(HostJobConnection, SendsEachWriteAtOnceOverTcp) {
  const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::listen(listener, 1), 0);
  ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
  std::string error;
  auto daemonEnd =
      HostJobConnection::connect("127.0.0.1", ntohs(address.sin_port), kBound, -1, error);
  ASSERT_NE(daemonEnd, nullptr) << error;
  HostJobConnection jobEnd(::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC), -1, kBound);
  ::close(listener);
  for (int fd : {daemonEnd->fd(), jobEnd.fd()}) {
    int noDelay = 0;
    length = sizeof noDelay;
    ASSERT_EQ(::getsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &noDelay, &length), 0);
    EXPECT_NE(noDelay, 0);
  }
}

TEST(JobSignature, GoldenRecordBeforeAndAfterScrambling) {
  const SignatureFields fields{"MERLUSR", "PASSW0RD", "QUSER", "STRMERL", "123456",
                               "SYSA",    "10ABCDE",  "720",   "V4R4M0"};
  Bytes record = signatureRecord(fields, kJobRequestStrmerl);
  EXPECT_EQ(record,
            Bytes(daemon::kScrambleGoldenPlain.begin(), daemon::kScrambleGoldenPlain.end()));
  scrambleRecord(record);
  EXPECT_EQ(record, Bytes(daemon::kScrambleGoldenScrambled.begin(),
                          daemon::kScrambleGoldenScrambled.end()));
}

TEST(JobSignature, FieldsAreCutAtFifteenCharacters) {
  SignatureFields fields;
  fields.merlUser = "ABCDEFGHIJKLMNOPQ";
  fields.release = "V7R3M0";
  const Bytes record = signatureRecord(fields, kJobRequestFeedback);
  EXPECT_EQ(record[2], 2);
  EXPECT_EQ(slice(record, 3, 19), ebcdic("ABCDEFGHIJKLMNO") + Bytes{0});
  EXPECT_EQ(slice(record, 131, 147), ebcdic("V7R3M0") + Bytes(10, 0));
}

}  // namespace
}  // namespace merl::hostsim::testing
