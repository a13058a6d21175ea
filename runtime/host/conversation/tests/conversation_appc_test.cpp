#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <future>

#include "common/appc_frames.h"
#include "platform/base/byte_order.h"
#include "platform/base/load_by_name.h"
#include "platform/base/merl_home.h"
#include "outside/gwqcvcc9/gwqcvcc9.h"
#include "runtime/host/conversation/conversation.h"
#include "runtime/host/conversation/conversation_libraries.h"
#include "runtime/host/conversation/tests/scripted_peer.h"
#include "runtime/host/frame/message_text.h"
#include "runtime/testing/error_log_file.h"

namespace {

using namespace wvcc::testing;
using merl::appc::FrameType;

struct Frame {
  FrameType type{};
  Bytes body;
};

// The host's side of the frames, written from the layout in common/appc_frames.h.
Frame readFrame(int socket) {
  const Bytes header = readBytes(socket, 5);
  if (header.size() < 5) return {};
  return {static_cast<FrameType>(header[4]), readBytes(socket, merl::getU32BE(header.data()) - 1)};
}

void sendFrame(int socket, FrameType type, const Bytes& body) {
  Bytes frame(5);
  merl::putU32BE(frame.data(), static_cast<std::uint32_t>(body.size() + 1));
  frame[4] = static_cast<unsigned char>(type);
  frame.insert(frame.end(), body.begin(), body.end());
  sendBytes(socket, frame);
}

Bytes twoWords(std::uint32_t a, std::uint32_t b) {
  Bytes bytes(8);
  merl::putU32BE(bytes.data(), a);
  merl::putU32BE(bytes.data() + 4, b);
  return bytes;
}

void sendRecord(int socket, const Bytes& record) {
  Bytes body{1};
  body.insert(body.end(), record.begin(), record.end());
  sendFrame(socket, FrameType::kData, body);
}

struct Allocate {
  std::vector<std::string> texts;  // program, partner, mode, user id, password
  std::vector<std::uint32_t> options;
};

Allocate parseAllocate(const Frame& frame) {
  Allocate allocate;
  std::size_t at = 0;
  const Bytes& b = frame.body;
  for (int i = 0; i < 5 && at + 2 <= b.size(); ++i) {
    const std::size_t length = merl::getU16BE(&b[at]);
    allocate.texts.emplace_back(b.begin() + at + 2, b.begin() + at + 2 + length);
    at += 2 + length;
  }
  for (; at + 4 <= b.size(); at += 4) allocate.options.push_back(merl::getU32BE(&b[at]));
  return allocate;
}

// An APPC conversation with a scripted host, started with the given user id and password.
struct Started {
  explicit Started(std::function<void(int)> script) : peer(std::move(script)) {
    peer.routeSystem("APPCSYS", merl::appc::kAppcPort);
    conversation = std::make_unique<Conversation>("APPCSYS");
    code = conversation->initAppc("GWQCDDMW", "APPCSYS", "", 2, 0, 3, userId, password);
  }
  ScriptedPeer peer;
  std::unique_ptr<Conversation> conversation;
  std::string userId = "user1";
  std::string password = "Secret";
  int code = -1;
};

// Accepts the allocation and hands the frames that follow to `rest`.
std::function<void(int)> accepting(std::function<void(int)> rest) {
  return [rest = std::move(rest)](int socket) {
    if (readFrame(socket).type != FrameType::kAllocate) return;
    sendFrame(socket, FrameType::kAllocateReply, twoWords(0, 0));
    rest(socket);
  };
}

TEST(ConversationAppc, StartsSendsAndReceivesWholeRecords) {
  std::promise<Allocate> allocated;
  std::promise<Frame> request;
  std::promise<FrameType> last;
  const Bytes reply = record(5000, 0);
  Started t([&](int socket) {
    allocated.set_value(parseAllocate(readFrame(socket)));
    sendFrame(socket, FrameType::kAllocateReply, twoWords(0, 0));
    request.set_value(readFrame(socket));
    sendRecord(socket, reply);
    last.set_value(readFrame(socket).type);
  });
  ASSERT_EQ(t.code, 0);
  EXPECT_EQ(t.userId, "USER1");
  EXPECT_EQ(t.password, "SECRET");
  const Allocate a = allocated.get_future().get();
  EXPECT_EQ(a.texts,
            (std::vector<std::string>{"GWQCDDMW", "APPCSYS", "#INTER", "USER1", "SECRET"}));
  EXPECT_EQ(a.options, (std::vector<std::uint32_t>{2, 0, 3}));

  RawItem out(record(30, 0)), in;
  EXPECT_EQ(t.conversation->sendAppc(out, 1), 0);
  const Frame sent = request.get_future().get();
  EXPECT_EQ(sent.type, FrameType::kData);
  EXPECT_EQ(sent.body, concat(Bytes{1}, out.bytes()));

  EXPECT_EQ(t.conversation->receiveAppc(in), 0);
  EXPECT_EQ(in.decomposeCount(), 1);
  EXPECT_EQ(in.bytes(), reply);
  EXPECT_EQ(t.conversation->receiveBufferSize(), 8192u);
  EXPECT_EQ(t.conversation->endAppc(), 0);
  EXPECT_EQ(last.get_future().get(), FrameType::kDeallocate);
}

TEST(ConversationAppc, RefusalWithSenseDataLogsTheSense) {
  const LogWatch refused(wvcc::messageText(6 + 133));
  const LogWatch sense(wvcc::messageText(127, "080F6051"));
  Started t([&](int socket) {
    readFrame(socket);
    sendFrame(socket, FrameType::kAllocateReply, twoWords(6, 0x080F6051));
  });
  EXPECT_EQ(t.code, 6);
  EXPECT_EQ(refused.added(), 1);
  EXPECT_EQ(sense.added(), 1);
}

TEST(ConversationAppc, RetryCodeIsRetriedAtMostThreeTimes) {
  struct Case {
    int retries;  // code-12 answers before the record
    int result;
  };
  for (const Case c : {Case{1, 0}, Case{3, 0}, Case{4, 12}}) {
    Started t(accepting([&](int socket) {
      for (int i = 0; i < c.retries; ++i) sendFrame(socket, FrameType::kStatus, twoWords(12, 0));
      sendRecord(socket, record(10, 0));
      readToEnd(socket);
    }));
    ASSERT_EQ(t.code, 0);
    const LogWatch retried(wvcc::messageText(145));
    RawItem in;
    EXPECT_EQ(t.conversation->receiveAppc(in), c.result) << c.retries;
    EXPECT_EQ(in.decomposeCount(), c.result == 0 ? 1 : 0) << c.retries;
    EXPECT_EQ(retried.added(), c.retries) << c.retries;
    t.conversation->endAppc();
  }
}

TEST(ConversationAppc, RecordAboveTheCeilingIsDroppedAndTheConversationGoesOn) {
  Started t(accepting([&](int socket) {
    sendRecord(socket, record(40000, 0));
    sendRecord(socket, record(10, 0));
    readToEnd(socket);
  }));
  ASSERT_EQ(t.code, 0);
  RawItem big, small;
  const LogWatch logged(wvcc::messageText(137));
  EXPECT_EQ(t.conversation->receiveAppc(big), 4);
  EXPECT_EQ(big.decomposeCount(), 0);
  EXPECT_EQ(logged.added(), 1);
  EXPECT_EQ(t.conversation->receiveBufferSize(), 32767u);
  EXPECT_EQ(t.conversation->receiveAppc(small), 0);
  EXPECT_EQ(small.bytes(), record(10, 0));
  t.conversation->endAppc();
}

TEST(ConversationAppc, ARecordThatDoesNotEndIsGivenUpAtItsBound) {
  const std::string endless = (merl::programDir() / "libendless_record_appc.so").string();
  const merl::LoadedLibrary library(endless);
  ASSERT_TRUE(library.loaded()) << library.error();
  const auto reads = library.function<unsigned (*)()>("EndlessRecordReads");
  const auto ended = library.function<int (*)()>("EndlessRecordEnded");
  setConversationLibrary(false, endless);
  {
    Conversation conversation("ENDLESS");
    std::string userId, password;
    ASSERT_EQ(conversation.initAppc("GWQCDDMW", "ENDLESS", "", 2, 0, 3, userId, password), 0);
    const LogWatch logged(wvcc::messageText(137));
    RawItem in;
    EXPECT_EQ(conversation.receiveAppc(in), 4);
    EXPECT_EQ(in.decomposeCount(), 0);
    EXPECT_EQ(logged.added(), 1);
    EXPECT_LE(reads(), 1024u);
    EXPECT_EQ(ended(), 1) << "a conversation inside a record cannot go on";
  }
  setConversationLibrary(false, "GWQCVCC9");
}

TEST(ConversationAppc, SideInformationStartsTheSubsystemOnce) {
  const auto trace = merl::merlHome() / "appc.trace";
  ::setenv(GWQCVCC_TRACE_VARIABLE, trace.c_str(), 1);
  Conversation conversation("APPCSYS");
  EXPECT_EQ(conversation.setServiceSideInfo("GWQCROCW", "002D"), 0);
  EXPECT_EQ(conversation.setServiceSideInfo("GWQCDDMW",
                                            "\x07"
                                            "001"),
            0);
  ::unsetenv(GWQCVCC_TRACE_VARIABLE);
  std::vector<std::string> calls;
  std::ifstream in(trace);
  for (std::string line; std::getline(in, line);) calls.push_back(line);
  EXPECT_EQ(calls,
            (std::vector<std::string>{"CvccSetServiceSideInfo 28", "CvccStartAppc 0",
                                      "CvccSetServiceSideInfo 0", "CvccSetServiceSideInfo 0"}));
}

TEST(ConversationAppc, UnreachablePartnerFailsTheStart) {
  std::ofstream(merl::merlHome() / "hosts", std::ios::app)
      << "DEADSYS 127.0.0.1 " << (long{freeLoopbackPort()} - merl::appc::kAppcPort) << '\n';
  Conversation conversation("DEADSYS");
  std::string user = "u", password = "p";
  const LogWatch logged(wvcc::messageText(1 + 133));
  EXPECT_EQ(conversation.initAppc("GWQCROCW", "DEADSYS", "", 2, 0, 3, user, password), 1);
  EXPECT_EQ(logged.added(), 1);
}

}  // namespace
