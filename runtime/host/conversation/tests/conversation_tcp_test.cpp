#include <gtest/gtest.h>
#include <stdlib.h>

#include <future>

#include "common/host_ports.h"
#include "outside/gwqctcp9/gwqctcp9.h"
#include "runtime/host/api/network_exports.h"
#include "runtime/host/conversation/conversation.h"
#include "runtime/host/conversation/tests/scripted_peer.h"
#include "runtime/host/frame/message_text.h"
#include "runtime/host/frame/wvcc_exceptions.h"
#include "runtime/testing/error_log_file.h"

namespace {

using namespace wvcc::testing;

constexpr std::uint16_t kPort = merl::host::kCentralServerPort;

// A TCP/IP conversation with a scripted peer, connected.
struct Connected {
  explicit Connected(std::function<void(int)> script, const char* system = "TCPSYS")
      : peer(std::move(script)) {
    WVCC_Set_Network_Type(system, "*TCP");
    peer.routeSystem(system, kPort);
    conversation = std::make_unique<Conversation>(system);
    code = conversation->connectTcp(system, kPort);
  }
  ScriptedPeer peer;
  std::unique_ptr<Conversation> conversation;
  int code = -1;
};

TEST(ConversationTcp, RecordArrivingInPiecesGrowsTheBufferAndDecodesOnce) {
  struct Case {
    std::uint32_t length;
    std::size_t piece;  // bytes per write; 0: the whole record in one write
    U4 capacity;        // the receive buffer afterwards
  };
  const Case cases[] = {
      {5000, 0, 8192},   {5000, 1000, 8192}, {5000, 1, 8192},
      {2048, 0, 2048},   {2049, 0, 4096},  // a full buffer grows only when more is needed
      {32767, 0, 32767},                   // the last growth stops at the ceiling
  };
  for (const Case& c : cases) {
    const Bytes sent = record(c.length, 4);
    Connected t([&](int socket) {
      const std::size_t piece = c.piece ? c.piece : sent.size();
      for (std::size_t at = 0; at < sent.size(); at += piece)
        sendBytes(socket,
                  Bytes(sent.begin() + at, sent.begin() + std::min(at + piece, sent.size())));
      readToEnd(socket);
    });
    ASSERT_EQ(t.code, 0);
    RawItem reply;
    EXPECT_EQ(t.conversation->receiveTcp(reply, 0, false), 0) << c.length << '/' << c.piece;
    EXPECT_EQ(reply.decomposeCount(), 1) << c.length << '/' << c.piece;
    EXPECT_EQ(reply.bytes(), sent) << c.length << '/' << c.piece;
    EXPECT_EQ(t.conversation->receiveBufferSize(), c.capacity) << c.length << '/' << c.piece;
    EXPECT_EQ(t.conversation->receivedBytes(), 0u) << "all taken";
    t.conversation->endTcp();
  }
}

TEST(ConversationTcp, TwoRecordsInOneWriteAreTakenOneByOneWithoutAnotherRead) {
  const Bytes first = record(100, 4), second = record(300, 4);
  // The peer closes right after the write: a second read would fail with 1054.
  Connected t([&](int socket) { sendBytes(socket, concat(first, second)); });
  ASSERT_EQ(t.code, 0);
  RawItem a, b;
  ASSERT_EQ(t.conversation->receiveTcp(a, 0, false), 0);
  EXPECT_EQ(a.bytes(), first);
  EXPECT_EQ(t.conversation->consumedBytes(), 100u);
  ASSERT_EQ(t.conversation->receiveTcp(b, 0, false), 0);
  EXPECT_EQ(b.bytes(), second);
  EXPECT_EQ(t.conversation->consumedBytes(), 0u);
}

TEST(ConversationTcp, LeftoverPartOfARecordIsCompletedBeforeItIsDecoded) {
  const Bytes first = record(100, 2), second = record(3000, 2);
  std::promise<void> firstTaken;
  Connected t([&](int socket) {
    sendBytes(socket, concat(first, Bytes(second.begin(), second.begin() + 1)));  // half a length
    firstTaken.get_future().wait();
    sendBytes(socket, Bytes(second.begin() + 1, second.end()));
    readToEnd(socket);
  });
  ASSERT_EQ(t.code, 0);
  RawItem a, b;
  ASSERT_EQ(t.conversation->receiveTcp(a, 0, true), 0);
  EXPECT_EQ(a.bytes(), first);
  firstTaken.set_value();
  ASSERT_EQ(t.conversation->receiveTcp(b, 0, true), 0);
  EXPECT_EQ(b.decomposeCount(), 1);
  EXPECT_EQ(b.bytes(), second);
  t.conversation->endTcp();
}

TEST(ConversationTcp, TwoByteLengthMasksTheContinuationBit) {
  Bytes continued = record(16, 2);
  continued[0] |= 0x80;  // 0x8010: a DSS continued in later segments, 16 bytes in this one
  Connected t([&](int socket) { sendBytes(socket, concat(continued, record(6, 2))); });
  ASSERT_EQ(t.code, 0);
  RawItem a, b;
  ASSERT_EQ(t.conversation->receiveTcp(a, 0, true), 0);
  EXPECT_EQ(a.bytes(), continued);
  ASSERT_EQ(t.conversation->receiveTcp(b, 0, true), 0);
  EXPECT_EQ(b.bytes(), record(6, 2));
}

TEST(ConversationTcp, PeerClosingMidRecordGives1054AndDecodesNothing) {
  const Bytes sent = record(5000, 4);
  Connected t([&](int socket) { sendBytes(socket, Bytes(sent.begin(), sent.begin() + 3000)); });
  ASSERT_EQ(t.code, 0);
  RawItem reply;
  const LogWatch logged(wvcc::messageText(1054));
  EXPECT_EQ(t.conversation->receiveTcp(reply, 0, false), 1054);
  EXPECT_EQ(reply.decomposeCount(), 0);
  EXPECT_EQ(logged.added(), 1);
}

TEST(ConversationTcp, ReplyAbove32767BytesGives4AndClosesTheSocket) {
  std::promise<Bytes> afterwards;
  Connected t([&](int socket) {
    sendBytes(socket, record(40000, 4));
    afterwards.set_value(readToEnd(socket));  // ends when the workstation closes
  });
  ASSERT_EQ(t.code, 0);
  RawItem reply;
  const LogWatch logged(wvcc::messageText(137));
  EXPECT_EQ(t.conversation->receiveTcp(reply, 0, false), 4);
  EXPECT_EQ(reply.decomposeCount(), 0);
  EXPECT_EQ(t.conversation->socketHandle(), -1);
  EXPECT_EQ(afterwards.get_future().get(), Bytes{});
  EXPECT_EQ(logged.added(), 1);
}

TEST(ConversationTcp, LengthBelowItsOwnFieldIsADecodeError) {
  Connected t([&](int socket) { sendBytes(socket, {0, 0, 0, 3, 9, 9, 9}); });
  ASSERT_EQ(t.code, 0);
  RawItem reply;
  try {
    t.conversation->receiveTcp(reply, 0, false);
    ADD_FAILURE() << "no exception";
  } catch (const WvccCommException& e) {
    EXPECT_EQ(e.errorId(), 5u);
  }
  EXPECT_EQ(reply.decomposeCount(), 0);
  EXPECT_EQ(Conversation::current(), nullptr);
}

TEST(ConversationTcp, SendWritesTheComposedItemAndGrowsTheBufferToItsLength) {
  std::promise<Bytes> received;
  Connected t([&](int socket) { received.set_value(readToEnd(socket)); });
  ASSERT_EQ(t.code, 0);
  RawItem small(record(10, 4)), large(record(5000, 4));
  EXPECT_EQ(t.conversation->sendTcp(small), 0);
  EXPECT_EQ(t.conversation->sendBufferSize(), 2048u);
  EXPECT_EQ(t.conversation->sendTcp(large), 0);
  EXPECT_EQ(t.conversation->sendBufferSize(), 5000u);
  t.conversation->endTcp();
  EXPECT_EQ(received.get_future().get(), concat(small.bytes(), large.bytes()));
}

TEST(ConversationTcp, ItemAbove32767BytesIsNotSent) {
  std::promise<Bytes> received;
  Connected t([&](int socket) { received.set_value(readToEnd(socket)); });
  ASSERT_EQ(t.code, 0);
  RawItem huge(Bytes(40000, 0x41)), small(record(8, 4));
  const LogWatch logged(wvcc::messageText(137));
  EXPECT_EQ(t.conversation->sendTcp(huge), 4);
  EXPECT_EQ(logged.added(), 1);
  EXPECT_EQ(t.conversation->sendTcp(small), 0);
  t.conversation->endTcp();
  EXPECT_EQ(received.get_future().get(), small.bytes());
}

TEST(ConversationTcp, FailedBufferGrowthKeepsTheOldBuffers) {
  std::promise<Bytes> received;
  const Bytes reply = record(3000, 4);
  Connected t([&](int socket) {
    sendBytes(socket, reply);
    received.set_value(readToEnd(socket));
  });
  ASSERT_EQ(t.code, 0);
  ::setenv(GWQCTCP_BUFFER_LIMIT_VARIABLE, "2048", 1);
  RawItem large(record(5000, 4)), small(record(12, 4)), in;
  const LogWatch logged(wvcc::messageText(138));
  EXPECT_EQ(t.conversation->sendTcp(large), 5);
  EXPECT_EQ(t.conversation->sendBufferSize(), 2048u);
  EXPECT_EQ(t.conversation->sendTcp(small), 0) << "the old send buffer is still there";
  EXPECT_EQ(t.conversation->receiveTcp(in, 0, false), 5);
  EXPECT_EQ(in.decomposeCount(), 0);
  EXPECT_EQ(logged.added(), 2);
  ::unsetenv(GWQCTCP_BUFFER_LIMIT_VARIABLE);
  t.conversation->endTcp();
  EXPECT_EQ(received.get_future().get(), small.bytes());
}

TEST(ConversationTcp, ConnectFailuresAreLoggedWithTheirCode) {
  WVCC_Set_Network_Type("NOWHERE", "*TCP");
  Conversation conversation("NOWHERE");
  const std::uint16_t closedPort = freeLoopbackPort();
  struct Case {
    std::string host;
    std::uint16_t port;
    int code;
  };
  for (const Case& c :
       {Case{"127.0.0.1", closedPort, 1061}, Case{"no-such-host.invalid", kPort, 2001}}) {
    const LogWatch logged(wvcc::messageText(c.code));
    EXPECT_EQ(conversation.connectTcp(c.host, c.port), c.code) << c.host;
    EXPECT_EQ(logged.added(), 1) << c.host;
  }
}

TEST(ConversationTcp, CurrentIsTheReceivingConversationOnItsThreadOnly) {
  Connected t([&](int socket) { sendBytes(socket, record(10, 4)); });
  ASSERT_EQ(t.code, 0);
  RawItem reply;
  EXPECT_EQ(Conversation::current(), nullptr);
  ASSERT_EQ(t.conversation->receiveTcp(reply, 0, false), 0);
  EXPECT_EQ(reply.currentWhileDecomposing(), t.conversation.get());
  EXPECT_EQ(reply.currentOnOtherThread(), nullptr);
  EXPECT_EQ(Conversation::current(), nullptr);
}

TEST(ConversationTcp, AcceptedConnectionCarriesRecords) {
  WVCC_Set_Network_Type("LOCAL", "*TCP");
  Conversation conversation("LOCAL");
  const std::uint16_t port = freeLoopbackPort();
  ASSERT_EQ(conversation.readyToAccept("127.0.0.1", std::to_string(port)), 0);
  std::thread caller([&] {
    Conversation other("LOCAL");
    ASSERT_EQ(other.connectTcp("127.0.0.1", port), 0);
    RawItem hello(record(20, 4));
    EXPECT_EQ(other.sendTcp(hello), 0);
    other.endTcp();
  });
  ASSERT_EQ(conversation.acceptTcp(), 0);
  RawItem reply;
  EXPECT_EQ(conversation.receiveTcp(reply, 0, false), 0);
  EXPECT_EQ(reply.bytes(), record(20, 4));
  caller.join();
  EXPECT_EQ(conversation.endTcp(), 0);
}

}  // namespace
