#include "daemon/tcp/framing.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <future>
#include <numeric>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "daemon/diagnostics/ip_error.h"
#include "daemon/tcp/host_table.h"
#include "daemon/testing/daemon_output.h"
#include "daemon/testing/loopback_client.h"
#include "platform/testing/framing_peer.h"
#include "platform/testing/wait_until.h"

namespace {

using Bytes = std::vector<unsigned char>;
using merl::daemon::testing::boundPort;
using merl::daemon::testing::connectLoopback;
using Clock = std::chrono::steady_clock;
using merl::testing::kWaitBound;
using namespace std::chrono_literals;

// "01 FE 00 04" as bytes.
Bytes hex(std::string_view text) {
  Bytes bytes;
  for (std::size_t i = 0; i + 1 < text.size(); i += 3)
    bytes.push_back(
        static_cast<unsigned char>(std::stoi(std::string(text.substr(i, 2)), nullptr, 16)));
  return bytes;
}

Bytes operator+(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

Bytes pattern(std::size_t size, unsigned seed = 0) {
  Bytes bytes(size);
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<unsigned char>((i + seed) % 251);
  return bytes;
}

// The daemon's side of one accepted loopback connection (a connection thread's copy, which asks
// whether its host is busy) and the host job's side.
class FramingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ipSetTimeout(5);
    merl::daemon::setHostBusyProbe([this](const std::string& server) {
      EXPECT_EQ(server, "SRV");
      ++busyAsked_;
      return busyAnswer_.load();
    });
    connect();
  }
  void TearDown() override {
    disconnect();
    merl::daemon::setHostBusyProbe(nullptr);
    merl::daemon::setBusyHostWaitBound(600000);
    ipSetTimeout(60);
  }

  // A new connection, its host registered in the host table.
  void connect() {
    merl::daemon::clearHostTable();
    int errorClass = 0, errorCode = 0;
    listener_ = ipServerInit(0, &errorClass, &errorCode);
    ASSERT_NE(listener_, nullptr);
    peerFd_ = connectLoopback(boundPort(listener_->listenSocket));
    ASSERT_GE(peerFd_, 0);
    ASSERT_EQ(ipServerAcceptConnect(listener_), 1);
    conv_ = ipDupIpConv(listener_, &errorClass, &errorCode);
    ASSERT_NE(conv_, nullptr);
    ipGetPutReset(conv_);
    ASSERT_EQ(TcpAddHostEntry(conv_->name, "SRV"), 0);
  }
  void disconnect() {
    if (peerFd_ >= 0) ::close(peerFd_);
    peerFd_ = -1;
    if (conv_) {
      ipServerEndClient(conv_);
      ipFreeIpConv(conv_);
      conv_ = nullptr;
    }
    if (listener_) ipServerEnd(listener_);
    listener_ = nullptr;
    merl::daemon::clearHostTable();
  }

  void expectError(int errorClass, int errorCode) const {
    int c = -1, k = -1;
    ipGetConvError(conv_, &c, &k);
    EXPECT_EQ(c, errorClass);
    EXPECT_EQ(k, errorCode);
  }
  // Bytes that wait unread on the daemon's socket.
  std::size_t unreadOnDaemonSide() const {
    unsigned char buffer[64];
    const ssize_t n =
        ::recv(conv_->connectionSocket, buffer, sizeof buffer, MSG_PEEK | MSG_DONTWAIT);
    return n > 0 ? static_cast<std::size_t>(n) : 0;
  }

  IpConv* listener_ = nullptr;
  IpConv* conv_ = nullptr;
  int peerFd_ = -1;
  std::atomic<int> busyAnswer_{0};
  std::atomic<int> busyAsked_{0};

  // The host job's end.
  merl::testing::FramingPeer peer() const { return merl::testing::FramingPeer(peerFd_); }
};

struct GetResult {
  int ok = 0;
  Bytes data;
  int flag = 0;
};

GetResult get(IpConv* conv, int maximum) {
  GetResult result;
  result.data.resize(static_cast<std::size_t>(maximum));
  int length = -1;
  result.ok = ipGet(conv, result.data.data(), maximum, &length, &result.flag);
  result.data.resize(result.ok ? static_cast<std::size_t>(length) : 0);
  return result;
}

TEST_F(FramingTest, ReceivedRecordIsAcknowledgedAndConfirmedByteForByte) {
  auto reading = std::async(std::launch::async, [this] { return get(conv_, 275); });
  peer().send(hex("01 FE 00 07 00 07 AB CD 03 00 00 03 41 42 43"));
  peer().expect(hex("FE 01 00 07 00 07 AB CD"));
  peer().expect(hex("01 FE 00 04 00 04 00 00 04 00 00 00"));
  peer().send(hex("FE 01 00 04 00 04 00 00"));
  const GetResult first = reading.get();
  EXPECT_EQ(first.ok, 1);
  EXPECT_EQ(first.data, hex("41 42 43"));
  EXPECT_EQ(first.flag, kIpLast);

  // The record has been handed out whole: the next record stays on the socket.
  peer().send(hex("01 FE 00 05 00 05 00 00 03 00 00 01 44"));
  pollfd entry{conv_->connectionSocket, POLLIN, 0};
  ASSERT_EQ(::poll(&entry, 1, 5000), 1);
  const GetResult again = get(conv_, 275);
  EXPECT_EQ(again.ok, 1);
  EXPECT_TRUE(again.data.empty());
  EXPECT_EQ(again.flag, kIpLast);
  EXPECT_EQ(unreadOnDaemonSide(), 13u);
  // Until the direction changes.
  ipGetPutReset(conv_);
  reading = std::async(std::launch::async, [this] { return get(conv_, 275); });
  peer().expect(hex("FE 01 00 05 00 05 00 00"));
  peer().expect(hex("01 FE 00 04 00 04 00 00 04 00 00 00"));
  peer().send(hex("FE 01 00 04 00 04 00 00"));
  EXPECT_EQ(reading.get().data, hex("44"));
}

TEST_F(FramingTest, ADeferredConfirmIsAcknowledgedBeforeTheNextOperation) {
  const Bytes confirm = hex("01 FE 00 04 00 04 00 00 04 00 00 00");
  const Bytes confirmAck = hex("FE 01 00 04 00 04 00 00");
  conv_->deferConfirmAck = 1;
  auto reading = std::async(std::launch::async, [this] { return get(conv_, 275); });
  peer().send(hex("01 FE 00 07 00 07 AB CD 03 00 00 03 41 42 43"));
  peer().expect(hex("FE 01 00 07 00 07 AB CD"));
  peer().expect(confirm);
  // The record is handed out before the CONFIRM's acknowledgement has come.
  EXPECT_EQ(reading.get().data, hex("41 42 43"));

  // The next read takes the acknowledgement first, in the same bytes as the next record.
  ipGetPutReset(conv_);
  reading = std::async(std::launch::async, [this] { return get(conv_, 275); });
  peer().send(confirmAck + hex("01 FE 00 05 00 05 00 00 03 00 00 01 44"));
  peer().expect(hex("FE 01 00 05 00 05 00 00"));
  peer().expect(confirm);
  EXPECT_EQ(reading.get().data, hex("44"));

  // So does a write, which an acknowledgement of the wrong length ends.
  auto writing = std::async(std::launch::async,
                            [this] { return ipPut(conv_, hex("FF 01").data(), 2, kIpLast); });
  peer().send(hex("FE 01 00 04 00 03 00 00"));
  EXPECT_EQ(writing.get(), 0);
  expectError(2, 4);
  EXPECT_EQ(conv_->deferredAckLength, 0);
}

TEST_F(FramingTest, WrittenRecordsByteForByte) {
  const struct {
    const char* name;
    Bytes data;
    Bytes sent;  // the message block's chunk as it must go out
  } cases[] = {
      {"empty record", {}, hex("01 FE 00 04 00 04 00 00 03 00 00 00")},
      {"end record", hex("FF 01"), hex("01 FE 00 06 00 06 00 00 03 00 00 02 FF 01")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ipGetPutReset(conv_);
    auto writing = std::async(std::launch::async, [&] {
      return ipPut(conv_, c.data.data(), static_cast<int>(c.data.size()), kIpLast);
    });
    peer().expect(c.sent);
    peer().send(hex("FE 01") + Bytes(c.sent.begin() + 2, c.sent.begin() + 6) + hex("00 00"));
    peer().send(hex("01 FE 00 04 00 04 00 00 04 00 00 00"));
    peer().expect(hex("FE 01 00 04 00 04 00 00"));
    EXPECT_EQ(writing.get(), 1);
    expectError(0, 0);
  }
}

TEST_F(FramingTest, ReceivedTwoHundredSeventyFiveByteRecord) {
  const Bytes record = pattern(275);
  auto reading = std::async(std::launch::async, [this] { return get(conv_, 275); });
  peer().send(hex("01 FE 01 17 01 17 00 00 03 00 01 13") + record);
  peer().expect(hex("FE 01 01 17 01 17 00 00"));
  peer().expect(hex("01 FE 00 04 00 04 00 00 04 00 00 00"));
  peer().send(hex("FE 01 00 04 00 04 00 00"));
  const GetResult result = reading.get();
  EXPECT_EQ(result.ok, 1);
  EXPECT_EQ(result.data, record);
  EXPECT_EQ(result.flag, kIpLast);
}

TEST_F(FramingTest, FortyThousandByteBlockTravelsInTwoChunks) {
  const Bytes block = pattern(40000);
  auto sending = std::async(std::launch::async, [&] {
    return ipSendData(conv_, block.data(), static_cast<int>(block.size()));
  });
  peer().expect(hex("01 FE 9C 40 80 00 00 00") + Bytes(block.begin(), block.begin() + 32768));
  peer().send(hex("FE 01 9C 40 80 00 00 00"));
  peer().expect(hex("01 FE 9C 40 1C 40 00 00") + Bytes(block.begin() + 32768, block.end()));
  peer().send(hex("FE 01 9C 40 1C 40 00 00"));
  EXPECT_EQ(sending.get(), 1);

  std::vector<unsigned char> buffer(kMessageBufferSize);
  auto receiving = std::async(std::launch::async, [&] {
    int length = 0;
    return ipReceiveData(conv_, buffer.data(), buffer.size(), &length) ? length : -1;
  });
  peer().send(hex("01 FE 9C 40 80 00 12 34") + Bytes(block.begin(), block.begin() + 32768));
  peer().expect(hex("FE 01 9C 40 80 00 12 34"));
  peer().send(hex("01 FE 9C 40 1C 40 00 00") + Bytes(block.begin() + 32768, block.end()));
  peer().expect(hex("FE 01 9C 40 1C 40 00 00"));
  ASSERT_EQ(receiving.get(), 40000);
  EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + 40000), block);
}

TEST_F(FramingTest, MessageHeaderAndDataMayComeAsTwoBlocks) {
  auto reading = std::async(std::launch::async, [this] { return get(conv_, 100); });
  peer().send(hex("01 FE 00 04 00 04 00 00 03 00 00 03"));
  peer().expect(hex("FE 01 00 04 00 04 00 00"));
  peer().send(hex("01 FE 00 03 00 03 00 00 41 42 43"));
  peer().expect(hex("FE 01 00 03 00 03 00 00"));
  peer().expect(hex("01 FE 00 04 00 04 00 00 04 00 00 00"));
  peer().send(hex("FE 01 00 04 00 04 00 00"));
  EXPECT_EQ(reading.get().data, hex("41 42 43"));
}

TEST_F(FramingTest, OtherMessagesAreRecordDataAndAConfirmIsNotAnswered) {
  auto reading = std::async(std::launch::async, [this] { return get(conv_, 100); });
  peer().sendMessage(kMsgPing, hex("50"));
  peer().send(hex("01 FE 00 04 00 04 00 00 04 00 00 00"));  // a CONFIRM: acknowledged only
  peer().expect(hex("FE 01 00 04 00 04 00 00"));
  peer().sendMessage(kMsgError, hex("45"));
  peer().sendMessage(kMsgDone, hex("51"));
  const GetResult result = reading.get();
  EXPECT_EQ(result.data, hex("50 45 51"));
  EXPECT_EQ(result.flag, kIpLast);
  EXPECT_EQ(peer().pending(), 0u);
}

TEST_F(FramingTest, RecordsAreWrittenAsFullDataMessagesAndOneDone) {
  struct Put {
    int length;
    int flag;
  };
  const struct {
    std::vector<Put> puts;
    std::vector<std::pair<int, std::size_t>> messages;  // type and data length, in order
  } cases[] = {
      {{{32768, kIpLast}}, {{kMsgDone, 32768}}},
      {{{1, kIpMore}, {32768, kIpLast}}, {{kMsgData, 32768}, {kMsgDone, 1}}},
      {{{32768, kIpMore}, {0, kIpLast}}, {{kMsgData, 32768}, {kMsgDone, 0}}},
      {{{20000, kIpMore}, {20000, kIpMore}, {20000, kIpLast}},
       {{kMsgData, 32768}, {kMsgDone, 27232}}},
      {{{100, kIpMore}, {32768, kIpMore}, {32768, kIpLast}},
       {{kMsgData, 32768}, {kMsgData, 32768}, {kMsgDone, 100}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.puts.size());
    ipGetPutReset(conv_);
    std::size_t total = 0;
    for (const Put& put : c.puts) total += static_cast<std::size_t>(put.length);
    const Bytes record = pattern(total, 7);
    auto writing = std::async(std::launch::async, [&] {
      std::size_t offset = 0;
      for (const Put& put : c.puts) {
        if (!ipPut(conv_, record.data() + offset, put.length, put.flag)) return 0;
        offset += static_cast<std::size_t>(put.length);
      }
      return 1;
    });
    Bytes received;
    for (const auto& [type, length] : c.messages) {
      const auto [gotType, data] = peer().receiveMessage();
      EXPECT_EQ(gotType, type);
      EXPECT_EQ(data.size(), length);
      received.insert(received.end(), data.begin(), data.end());
    }
    EXPECT_EQ(writing.get(), 1);
    EXPECT_EQ(received, record);
  }
}

TEST_F(FramingTest, ReadingAfterAnUnendedWriteEndsItFirst) {
  const Bytes written = pattern(10);
  ASSERT_EQ(ipPut(conv_, written.data(), 10, kIpMore), 1);
  auto reading = std::async(std::launch::async, [this] { return get(conv_, 100); });
  const auto [type, data] = peer().receiveMessage();
  EXPECT_EQ(type, kMsgDone);
  EXPECT_EQ(data, written);
  peer().sendMessage(kMsgDone, hex("58 59 5A"));
  const GetResult result = reading.get();
  EXPECT_EQ(result.data, hex("58 59 5A"));
  EXPECT_EQ(result.flag, kIpLast);
}

TEST_F(FramingTest, ReadsARecordInPiecesOfTheAskedSize) {
  auto reading = std::async(std::launch::async, [this] {
    std::vector<GetResult> pieces;
    for (int i = 0; i < 3; ++i) pieces.push_back(get(conv_, 32760));
    return pieces;
  });
  const Bytes record = pattern(40000, 3);
  peer().sendMessage(kMsgData, Bytes(record.begin(), record.begin() + 32768));
  peer().sendMessage(kMsgDone, Bytes(record.begin() + 32768, record.end()));
  const auto pieces = reading.get();
  EXPECT_EQ(pieces[0].data, Bytes(record.begin(), record.begin() + 32760));
  EXPECT_EQ(pieces[0].flag, kIpMore);
  EXPECT_EQ(pieces[1].data, Bytes(record.begin() + 32760, record.end()));
  EXPECT_EQ(pieces[1].flag, kIpLast);
  EXPECT_TRUE(pieces[2].data.empty());
  EXPECT_EQ(pieces[2].flag, kIpLast);
}

TEST_F(FramingTest, PeerMisbehaviourEndsTheOperation) {
  const struct {
    const char* name;
    bool write;        // the daemon writes a 3-byte record, else reads one
    Bytes peerSends;   // after the daemon's chunk (write) or at once (read)
    Bytes daemonAcks;  // what the daemon answers first, if anything
    bool close;        // the peer closes after sending
    int errorClass;
    int errorCode;
  } cases[] = {
      {"ack with the header's signature", true, hex("01 FE 00 07 00 07 00 00"), {}, false, 2, 4},
      {"ack with a wrong count", true, hex("FE 01 00 07 00 06 00 00"), {}, false, 2, 4},
      {"close before the ack", true, {}, {}, true, 2, 4},
      {"chunk with a wrong signature",
       false,
       hex("01 FF 00 07 00 07 00 00 03 00 00 03 41 42 43"),
       {},
       false,
       2,
       4},
      {"close mid-chunk", false, hex("01 FE 00 07 00 07 00 00 03 00"), {}, true, 2, 4},
      {"empty chunk", false, hex("01 FE 00 07 00 00 00 00"), {}, false, 2, 4},
      {"chunk over 32768", false, hex("01 FE FF FF 80 01 00 00"), {}, false, 2, 4},
      {"chunk beyond its block",
       false,
       hex("01 FE 00 05 00 07 00 00 03 00 00 03 41 42 43"),
       {},
       false,
       2,
       4},
      {"message type 7", false, hex("01 FE 00 04 00 04 00 00 07 00 00 00"),
       hex("FE 01 00 04 00 04 00 00"), false, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    disconnect();
    connect();
    auto operation = std::async(std::launch::async, [&] {
      if (c.write) return ipPut(conv_, hex("41 42 43").data(), 3, kIpLast);
      return get(conv_, 275).ok;
    });
    if (c.write) peer().expect(hex("01 FE 00 07 00 07 00 00 03 00 00 03 41 42 43"));
    peer().send(c.peerSends);
    if (c.close) {
      ::close(peerFd_);
      peerFd_ = -1;
    }
    if (!c.daemonAcks.empty()) peer().expect(c.daemonAcks);
    EXPECT_EQ(operation.get(), 0);
    expectError(c.errorClass, c.errorCode);
  }
}

TEST_F(FramingTest, DataBeyondTheRecordBufferIsRefused) {
  auto reading = std::async(std::launch::async, [this] { return get(conv_, 65536); });
  peer().sendMessage(kMsgData, pattern(32000));
  // 65,531 more bytes would not fit beside the 32,000 buffered: acknowledged, never confirmed.
  const Bytes block = hex("02 00 FF FB") + pattern(65531);
  peer().send(hex("01 FE FF FF 80 00 00 00") + Bytes(block.begin(), block.begin() + 32768));
  peer().expect(hex("FE 01 FF FF 80 00 00 00"));
  peer().send(hex("01 FE FF FF 7F FF 00 00") + Bytes(block.begin() + 32768, block.end()));
  peer().expect(hex("FE 01 FF FF 7F FF 00 00"));
  EXPECT_EQ(reading.get().ok, 0);
  expectError(kErrTcpOther, kErrReceive);
}

TEST_F(FramingTest, SendToAResetPeerFailsAndTheProcessLives) {
  const linger abort{1, 0};
  ::setsockopt(peerFd_, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
  ::close(peerFd_);
  peerFd_ = -1;
  pollfd entry{conv_->connectionSocket, POLLIN, 0};
  ASSERT_EQ(::poll(&entry, 1, 5000), 1);
  ASSERT_NE(entry.revents & (POLLERR | POLLHUP), 0);
  const Bytes data = pattern(3);
  EXPECT_EQ(ipPut(conv_, data.data(), 3, kIpLast), 0);
  expectError(kErrTcpOther, kErrShortSend);
}

TEST_F(FramingTest, ChunkThatStopsMidWayFailsOneTimeoutAfterItsLastByte) {
  ipSetTimeout(1);
  busyAnswer_ = 20;  // the host's server is busy, but a chunk's data does not ask
  auto reading = std::async(std::launch::async, [this] { return get(conv_, 275); });
  // Measured from before the send: the reader's wait cannot start before its last byte leaves.
  const auto lastByte = Clock::now();
  peer().send(hex("01 FE 00 07 00 07 00 00 03 00"));
  EXPECT_EQ(reading.get().ok, 0);
  const auto waited = Clock::now() - lastByte;
  EXPECT_GE(waited, 1s);
  EXPECT_LT(waited, kWaitBound);
  expectError(kErrTcpOther, kErrReceive);
  EXPECT_EQ(busyAsked_, 0);
}

TEST_F(FramingTest, HeaderWaitGoesOnWhileTheHostIsBusy) {
  ipSetTimeout(1);
  busyAnswer_ = 20;
  const auto start = Clock::now();
  auto reading = std::async(std::launch::async, [this] { return get(conv_, 275); });
  // Six waits of one second, each followed by the question; then the last, long wait.
  EXPECT_TRUE(merl::testing::waitUntil([this] { return busyAsked_ >= 6; }));
  EXPECT_EQ(busyAsked_, 6);
  peer().sendMessage(kMsgDone, hex("41"));
  const GetResult result = reading.get();
  EXPECT_EQ(result.ok, 1);
  EXPECT_EQ(result.data, hex("41"));
  EXPECT_GE(Clock::now() - start, 6s);
  EXPECT_EQ(busyAsked_, 6);
}

TEST_F(FramingTest, HeaderWaitEndsWhenTheHostIsNotBusyOrTheLongBoundPasses) {
  const struct {
    const char* name;
    bool listenerHandle;  // the listener's own handle never asks
    int answer;
    int asked;
    std::chrono::milliseconds atLeast;
  } cases[] = {
      {"not busy", false, 0, 1, 1000ms},
      {"busy, listener's handle", true, 20, 0, 1000ms},
      {"busy until the long bound", false, -300, 6, 6300ms},
  };
  ipSetTimeout(1);
  merl::daemon::setBusyHostWaitBound(300);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    busyAnswer_ = c.answer;
    busyAsked_ = 0;
    IpConv* conv = c.listenerHandle ? listener_ : conv_;
    ipGetPutReset(conv);
    const auto start = Clock::now();
    EXPECT_EQ(get(conv, 275).ok, 0);
    const auto waited = Clock::now() - start;
    EXPECT_GE(waited, c.atLeast);
    EXPECT_LT(waited, kWaitBound);
    EXPECT_EQ(busyAsked_, c.asked);
    int errorClass = 0, errorCode = 0;
    ipGetConvError(conv, &errorClass, &errorCode);
    EXPECT_EQ(errorClass, kErrTcpOther);
    EXPECT_EQ(errorCode, kErrReceive);
  }
}

TEST_F(FramingTest, ZeroTimeoutPollsWithoutWaiting) {
  // A zero taken for no time-out, or ignored for the daemon's usual minute, would wait past the
  // common bound.
  ipSetTimeout(60);
  ipSetTimeout(0);
  const auto start = Clock::now();
  EXPECT_EQ(get(conv_, 275).ok, 0);
  EXPECT_LT(Clock::now() - start, kWaitBound);
  expectError(kErrTcpOther, kErrReceive);
  EXPECT_EQ(busyAsked_, 1);
}

TEST_F(FramingTest, WrongLengthsAndFlagsFailWithoutAnErrorClass) {
  conv_->errorClass = kErrTcpIp;
  unsigned char buffer[8] = {};
  int length = 0, flag = 0;
  EXPECT_EQ(ipPut(conv_, buffer, 32769, kIpLast), 0);
  expectError(0, 0);
  EXPECT_EQ(ipPut(conv_, buffer, -1, kIpLast), 0);
  EXPECT_EQ(ipPut(conv_, buffer, 8, 3), 0);
  EXPECT_EQ(ipSendData(conv_, buffer, 0), 0);
  EXPECT_EQ(ipSendData(conv_, buffer, 65536), 0);
  EXPECT_EQ(ipSend(conv_, buffer, 0, 5), 0);
  ipGetPutReset(conv_);
  EXPECT_EQ(ipGet(conv_, buffer, 0, &length, &flag), 0);
  EXPECT_EQ(ipGet(conv_, buffer, 65537, &length, &flag), 0);
  expectError(0, 0);
  EXPECT_EQ(peer().pending(), 0u) << "nothing was sent";
}

}  // namespace
