// The IPC channel in one process: the server end on a thread with a recording handler, clients on
// the test's threads.

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <future>

#include "platform/ktxcglob/ipc_control_block.h"
#include "platform/ktxcglob/ipc_dispatch.h"
#include "platform/ktxcglob/tests/served_channel.h"
#include "platform/testing/wait_until.h"

namespace merl::ipc::testing {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// The named objects left in the test's directory.
std::vector<std::string> objectFiles() {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(getenv("MERL_SHM_DIR")))
    names.push_back(entry.path().filename());
  return names;
}

// One transaction with a header of the test's choosing; the reply header as the client sees it.
IpcHeader transact(IpcChannel* channel, IpcHeader header, std::string* data = nullptr) {
  channel->header = header;
  std::string buffer = data ? *data : std::string();
  buffer.resize(kIpcDataSize);
  EXPECT_EQ(IpcTransact(channel, reinterpret_cast<unsigned char*>(buffer.data()), kDataSize), 0);
  if (data)
    *data = buffer.substr(0, std::min<std::size_t>(channel->header.receiveLength, kDataSize));
  return channel->header;
}

TEST(IpcChannel, InvalidNamesAndModesCreateNothing) {
  int error = -1;
  for (const char* name : {"", " A", "ABCDEFGHI"}) {
    for (int mode : {kIpcClient, kIpcServer}) {
      EXPECT_EQ(IpcOpen(name, mode, &error), nullptr);
      EXPECT_EQ(error, kIpcBadArgument) << '"' << name << '"' << mode;
    }
  }
  EXPECT_EQ(IpcOpen(nullptr, kIpcServer, &error), nullptr);
  EXPECT_EQ(error, kIpcBadArgument);
  EXPECT_EQ(IpcOpen("A", 3, &error), nullptr);
  EXPECT_EQ(error, kIpcBadArgument);
  // A client of a server that does not exist.
  EXPECT_EQ(IpcOpen("NOSERVER", kIpcClient, &error), nullptr);
  EXPECT_EQ(error, kIpcClientMappingFailed);
  EXPECT_TRUE(objectFiles().empty());
  EXPECT_EQ(IpcClose(nullptr), kIpcBadArgument);
}

TEST(IpcChannel, PingAndUnknownRequestsAreAnsweredWithoutTheHandler) {
  {
    ServedChannel server("PING");
    ASSERT_EQ(server.openError(), 0);
    Client client("PING");
    ASSERT_EQ(client.error(), 0);
    EXPECT_STREQ(reinterpret_cast<IpcChannelHead*>(client.get())->name, "PING");
    IpcHeader ping = transact(client.get(), {kIpcRequestPing, 0, 5, 9, 0});
    EXPECT_EQ(ping.reply, kIpcReplyPing);
    EXPECT_EQ(ping.detail, 0u);
    EXPECT_EQ(ping.sendLength, 0u);
    EXPECT_EQ(ping.receiveLength, 0u);
    IpcHeader unknown = transact(client.get(), {7, 0, 5, 9, 0});
    EXPECT_EQ(unknown.reply, kIpcReplyError);
    EXPECT_EQ(unknown.detail, 2u);
    EXPECT_EQ(unknown.sendLength, 0u);
    EXPECT_EQ(unknown.receiveLength, 0u);
    EXPECT_EQ(transact(client.get(), {kIpcRequestPing, 0, 0, 0, 0}).reply, kIpcReplyPing);
    EXPECT_TRUE(server.calls().empty());
    EXPECT_EQ(objectFiles().size(), 7u);
  }
  EXPECT_TRUE(objectFiles().empty());
}

// One handler answer per row, and the reply the client sees.
TEST(IpcChannel, HandlerAnswersBecomeReplies) {
  struct Case {
    std::uint32_t request;
    std::uint32_t sendLength;
    std::uint32_t receiveLength;  // the room of a Read
    Answer answer;
    std::uint32_t reply;
    std::uint32_t replySend;
    std::uint32_t replyReceive;
    bool ends;
    int handlerLength;  // what the handler was given
  };
  const Answer answer5{1, 0, "12345"};
  auto with = [&](int code) {
    Answer a = answer5;
    a.code = code;
    return a;
  };
  const Answer none{0};
  const Case cases[] = {
      {kIpcRequestNone, 10, 0, with(256), 256, 10, 5, false, 10},
      {kIpcRequestNone, 10, 0, with(257), 257, 10, 5, false, 10},
      {kIpcRequestNone, 10, 0, with(259), 259, 10, 5, true, 10},
      {kIpcRequestNone, 10, 0, with(261), 256, 10, 5, false, 10},
      {kIpcRequestNone, 10, 7, none, 256, 10, 0, false, 10},
      {kIpcRequestShutdown, 10, 7, with(257), 257, 0, 0, false, 0},
      {kIpcRequestShutdown, 0, 0, with(261), 259, 0, 0, true, 0},
      {kIpcRequestShutdown, 0, 0, none, 259, 0, 0, true, 0},
      {kIpcRequestRead, 0, 100, with(260), 260, 0, 5, false, 100},
      {kIpcRequestRead, 0, 100, with(261), 261, 0, 5, false, 100},
      {kIpcRequestRead, 0, 100, with(257), 257, 0, 5, false, 100},
      {kIpcRequestRead, 0, 100, with(259), 259, 0, 5, true, 100},
      {kIpcRequestRead, 0, 100, with(256), 261, 0, 5, false, 100},
      {kIpcRequestRead, 0, 100, none, 261, 0, 0, false, 100},
      {kIpcRequestRead, 0, 70000, {1, 261, "", 70000}, 261, 0, 65536, false, 65536},
      {kIpcRequestRead, 0, 100, {1, 261, "", -5}, 261, 0, 0, false, 100},
      {kIpcRequestWrite, 10, 7, {1, 261, "", 4}, 261, 4, 0, false, 10},
      {kIpcRequestWrite, 10, 0, {1, 257, "", 4}, 257, 4, 0, false, 10},
      {kIpcRequestWrite, 10, 0, {1, 259, "", 4}, 259, 4, 0, true, 10},
      {kIpcRequestWrite, 10, 0, {1, 260, "", 4}, 261, 4, 0, false, 10},
      {kIpcRequestWrite, 10, 7, none, 261, 10, 0, false, 10},
      {kIpcRequestWriteDone, 10, 0, {1, 0, "", 4}, 261, 4, 0, false, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << c.request << " answered " << c.answer.result << "/" << c.answer.code);
    // The row's answer to the row's request; the daemon's own to the shutdown at the end.
    bool answered = false;
    ServedChannel server("TABLE", [&](const Call& call) {
      return std::exchange(answered, true) ? plainAnswer(call) : c.answer;
    });
    ASSERT_EQ(server.openError(), 0);
    Client client("TABLE");
    ASSERT_EQ(client.error(), 0);
    std::string data = "0123456789";
    IpcHeader reply =
        transact(client.get(), {c.request, 0, c.sendLength, c.receiveLength, 0}, &data);
    EXPECT_EQ(reply.reply, c.reply);
    EXPECT_EQ(reply.detail, 0u);
    EXPECT_EQ(reply.sendLength, c.replySend);
    EXPECT_EQ(reply.receiveLength, c.replyReceive);
    ASSERT_EQ(server.calls().size(), 1u);
    EXPECT_EQ(server.calls()[0].code, static_cast<int>(c.request));
    EXPECT_EQ(server.calls()[0].length, c.handlerLength);
    EXPECT_EQ(server.ended(c.ends ? 20s : 0ms), c.ends);
    if (c.ends) {
      EXPECT_EQ(server.served(), 0);
    } else {
      EXPECT_EQ(transact(client.get(), {kIpcRequestPing, 0, 0, 0, 0}).reply, kIpcReplyPing);
    }
  }
}

TEST(IpcChannel, SendLengthBeyondTheDataAreaIsRefusedBeforeTheHandler) {
  // Only a client that writes the shared header itself can send this.
  IpcHeader header{kIpcRequestWrite, 0, kDataSize + 1, 0, 0};
  static int called = 0;
  auto handler = [](IpcChannel*, unsigned char*, int*, int*) { return ++called; };
  EXPECT_FALSE(dispatchRequest(header, nullptr, nullptr, handler));
  EXPECT_EQ(header.reply, kIpcReplyError);
  EXPECT_EQ(header.detail, 2u);
  EXPECT_EQ(header.sendLength, 0u);
  EXPECT_EQ(called, 0);
  ServedChannel server("LIMIT");
  Client client("LIMIT");
  client.get()->header = {kIpcRequestWrite, 0, kDataSize + 1, 0, 0};
  std::string buffer(kDataSize + 1, 'x');
  EXPECT_EQ(IpcTransact(client.get(), reinterpret_cast<unsigned char*>(buffer.data()), 0),
            kIpcBadArgument);
  EXPECT_TRUE(server.calls().empty());
}

TEST(IpcChannel, WriteSequences) {
  struct Step {
    int length;
    int flag;
  };
  struct Case {
    std::vector<Step> steps;
    std::vector<std::pair<int, int>> sent;  // request code and length, in order
  };
  const Case cases[] = {
      {{{10, 2}}, {{5, 10}}},
      {{{0, 2}}, {{5, 0}}},
      {{{20000, 1}, {20000, 1}, {0, 2}}, {{4, 32760}, {5, 7240}}},
      {{{20000, 4}, {20000, 4}, {0, 5}}, {{4, 32760}, {5, 7240}}},
      {{{65536, 2}}, {{4, 32760}, {4, 32760}, {5, 16}}},
      {{{65536, 1}, {65536, 1}, {1, 2}}, {{4, 32760}, {4, 32760}, {4, 32760}, {4, 32760}, {5, 33}}},
      {{{32760, 1}, {1, 1}}, {{4, 32760}}},
      {{{32760, 1}, {0, 2}}, {{5, 32760}}},  // one block's worth waits; it ends the record
      {{{32760, 2}}, {{5, 32760}}},
  };
  ServedChannel server("WRITE");
  Client client("WRITE");
  ASSERT_EQ(client.error(), 0);
  int counter = 0;
  for (const Case& c : cases) {
    server.forget();
    std::string written;
    for (const Step& step : c.steps) {
      std::string data(static_cast<std::size_t>(step.length), '\0');
      for (char& byte : data) byte = static_cast<char>(counter++ * 7);
      written += data;
      int length = step.length;
      int flag = step.flag;
      ASSERT_EQ(IpcWrite(client.get(), data.data(), &length, &flag), 0);
      EXPECT_EQ(length, step.length);
    }
    std::vector<std::pair<int, int>> sent;
    std::string received;
    for (const Call& call : server.calls()) {
      sent.emplace_back(call.code, call.length);
      received += call.data;
    }
    EXPECT_EQ(sent, c.sent);
    EXPECT_EQ(received, written.substr(0, received.size()));
    if (c.sent.back().first == 5) {
      EXPECT_EQ(received, written);
    }
    // Whatever was left pending goes with the next record.
    if (c.sent.back().first == 4) {
      int length = 0, flag = 2;
      ASSERT_EQ(IpcWrite(client.get(), "", &length, &flag), 0);
    }
  }
}

TEST(IpcChannel, WriteFlagHoldsTheReplyAndBadArgumentsSendNothing) {
  ServedChannel server("FLAG");
  Client client("FLAG");
  int length = 3, flag = 2;
  ASSERT_EQ(IpcWrite(client.get(), "abc", &length, &flag), 0);
  EXPECT_EQ(flag, static_cast<int>(kIpcReplyDone));
  EXPECT_EQ(IpcWrite(client.get(), "abc", &length, &flag), kIpcBadArgument);  // 261 as a flag
  EXPECT_EQ(length, 0);
  struct Bad {
    int length;
    int flag;
  };
  for (Bad bad : {Bad{3, 3}, Bad{3, 0}, Bad{-1, 2}, Bad{kIpcDataSize + 1, 2}}) {
    length = bad.length;
    flag = bad.flag;
    EXPECT_EQ(IpcWrite(client.get(), "abc", &length, &flag), kIpcBadArgument);
    EXPECT_EQ(flag, bad.flag);
  }
  length = 3;
  flag = 2;
  EXPECT_EQ(IpcWrite(nullptr, "abc", &length, &flag), kIpcBadArgument);
  EXPECT_EQ(IpcWrite(client.get(), nullptr, &length, &flag), kIpcBadArgument);
  EXPECT_EQ(IpcWrite(client.get(), "abc", nullptr, &flag), kIpcBadArgument);
  EXPECT_EQ(IpcWrite(client.get(), "abc", &length, nullptr), kIpcBadArgument);
  EXPECT_EQ(server.calls().size(), 1u);
}

TEST(IpcChannel, WriteStopsAtAShutdownReply) {
  ServedChannel server("STOP", [](const Call&) { return Answer{1, kIpcReplyShutdown}; });
  Client client("STOP");
  std::string data(kIpcDataSize, 'x');
  int length = kIpcDataSize, flag = 2;
  EXPECT_EQ(IpcWrite(client.get(), data.data(), &length, &flag), 0);
  EXPECT_EQ(flag, static_cast<int>(kIpcReplyShutdown));
  ASSERT_EQ(server.calls().size(), 1u);
  EXPECT_EQ(server.calls()[0].code, kIpcRequestWrite);
  EXPECT_EQ(server.served(), 0);
  // The server end has closed: the next transaction is refused rather than sent into the void.
  length = 1;
  flag = 2;
  EXPECT_EQ(IpcWrite(client.get(), "y", &length, &flag), kIpcMutexWaitFailed);
  EXPECT_EQ(length, 0);
  int reply = 0;
  char buffer[8];
  length = sizeof buffer;
  EXPECT_EQ(IpcRead(client.get(), buffer, &length, &reply), kIpcMutexWaitFailed);
  EXPECT_EQ(length, static_cast<int>(sizeof buffer));  // untouched
}

TEST(IpcChannel, ATransactionNobodyAnswersFailsAtOnce) {
  ServedChannel server("GONE");
  Client client("GONE");
  ASSERT_EQ(client.error(), 0);
  EXPECT_EQ(IpcShutdown(client.get()), 0);
  ASSERT_EQ(server.served(), 0);
  // The loop has ended: the request is not left waiting for the bound.
  const auto start = std::chrono::steady_clock::now();
  int length = 1, flag = 2;
  EXPECT_EQ(IpcWrite(client.get(), "x", &length, &flag), kIpcMutexWaitFailed);
  EXPECT_EQ(flag, 2);
  EXPECT_LT(std::chrono::steady_clock::now() - start, merl::testing::kWaitBound)
      << "it waited for the bound of ten minutes";
}

TEST(IpcChannel, ReadPlacesAtMostTheRoom) {
  std::string reply300(300, 'a'), reply2000(2000, 'b');
  std::string next = reply300;
  ServedChannel server("READ", [&](const Call& call) {
    if (call.code == kIpcRequestRead) return Answer{1, kIpcReplyDone, next};
    return plainAnswer(call);
  });
  Client client("READ");
  std::string buffer(2048, '?');
  int length = 1024, reply = 0;
  ASSERT_EQ(IpcRead(client.get(), buffer.data(), &length, &reply), 0);
  EXPECT_EQ(length, 300);
  EXPECT_EQ(reply, static_cast<int>(kIpcReplyDone));
  EXPECT_EQ(buffer.substr(0, 301), reply300 + "?");
  next = reply2000;
  length = 1024;
  ASSERT_EQ(IpcRead(client.get(), buffer.data(), &length, &reply), 0);
  EXPECT_EQ(length, 1024);
  EXPECT_EQ(buffer.substr(0, 1025), std::string(1024, 'b') + "?");
  EXPECT_EQ(server.calls().back(), (Call{kIpcRequestRead, 1024, ""}));
  for (int bad : {-1, kIpcDataSize + 1}) {
    length = bad;
    EXPECT_EQ(IpcRead(client.get(), buffer.data(), &length, &reply), kIpcBadArgument);
  }
  length = 10;
  EXPECT_EQ(IpcRead(client.get(), nullptr, &length, &reply), kIpcBadArgument);
  EXPECT_EQ(IpcRead(client.get(), buffer.data(), &length, nullptr), kIpcBadArgument);
}

TEST(IpcChannel, ShutdownEndsTheLoopUnlessTheHandlerAnswersError) {
  int answer = kIpcReplyError;
  ServedChannel server("SHUT", [&](const Call&) { return Answer{1, answer}; });
  Client client("SHUT");
  EXPECT_EQ(IpcShutdown(client.get()), kIpcUnexpectedReply);
  EXPECT_FALSE(server.ended(0ms));
  answer = kIpcReplyShutdown;
  EXPECT_EQ(IpcShutdown(client.get()), 0);
  EXPECT_EQ(server.served(), 0);
  EXPECT_EQ(IpcShutdown(nullptr), kIpcBadArgument);
  EXPECT_EQ(client.close(), 0);
  EXPECT_TRUE(objectFiles().empty());
}

TEST(IpcChannel, AThreadOfTheServingProcessEndsTheLoop) {
  ServedChannel server("SELF");
  std::thread([] {
    Client client("SELF");
    ASSERT_EQ(client.error(), 0);
    EXPECT_EQ(IpcShutdown(client.get()), 0);
  }).join();
  EXPECT_EQ(server.served(), 0);
}

// A caller may open the client end on one thread and use it from others (one call each, on
// threads that end): the end holds the channel until it is closed, and the server must not count
// it gone when the opening thread ends.
TEST(IpcChannel, AClientEndOutlivesTheThreadThatOpenedIt) {
  ServedChannel server("OUTLIVE");
  IpcChannel* channel = nullptr;
  std::thread([&] {
    int error = -1;
    channel = IpcOpen("OUTLIVE", kIpcClient, &error);
    EXPECT_EQ(error, 0);
    if (channel != nullptr) {
      EXPECT_EQ(transact(channel, {kIpcRequestPing, 0, 0, 0, 0}).reply, kIpcReplyPing);
    }
  }).join();
  ASSERT_NE(channel, nullptr);
  // Several of the server's looks at a channel without news.
  std::this_thread::sleep_for(4 * kLivenessSlice);
  EXPECT_EQ(server.clientsGone(), 0);
  std::string data = "still here";
  std::thread([&] {
    EXPECT_EQ(transact(channel, {kIpcRequestNone, 0, 10, 0, 0}, &data).reply, kIpcReplyNone);
  }).join();
  EXPECT_EQ(server.calls().back(), (Call{kIpcRequestNone, 10, "still here"}));
  EXPECT_EQ(server.clientsGone(), 0);
  EXPECT_EQ(IpcClose(channel), 0);
  for (int i = 0; i < 2000 && server.clientsGone() == 0; ++i) std::this_thread::sleep_for(10ms);
  EXPECT_EQ(server.clientsGone(), 1);
}

TEST(IpcChannel, ServerBusyWithinOneProcess) {
  int busy = -1;
  EXPECT_EQ(IpcServerBusy("NONE", &busy), kIpcNoServer);
  EXPECT_EQ(busy, 0);
  EXPECT_EQ(IpcServerBusy(" A", &busy), kIpcBadArgument);
  EXPECT_EQ(IpcServerBusy("ABCDEFGHI", &busy), kIpcBadArgument);
  EXPECT_EQ(IpcServerBusy(nullptr, &busy), kIpcBadArgument);
  ServedChannel server("BUSY");
  busy = -1;
  EXPECT_EQ(IpcServerBusy("BUSY", &busy), 0);
  EXPECT_EQ(busy, 0);
  {
    Client client("BUSY");
    // The thread that holds the channel may take its lock again.
    EXPECT_EQ(IpcServerBusy("BUSY", &busy), 0);
    EXPECT_EQ(busy, 0);
    std::thread([&] {
      auto start = std::chrono::steady_clock::now();
      EXPECT_EQ(IpcServerBusy("BUSY", &busy), 0);
      EXPECT_LT(std::chrono::steady_clock::now() - start, merl::testing::kWaitBound)
          << "the probe waited for the holder";
    }).join();
    EXPECT_EQ(busy, 1);
    // The probe changed nothing.
    EXPECT_EQ(transact(client.get(), {kIpcRequestPing, 0, 0, 0, 0}).reply, kIpcReplyPing);
  }
  EXPECT_EQ(IpcServerBusy("BUSY", &busy), 0);
  EXPECT_EQ(busy, 0);
}

TEST(IpcChannel, ClientWaitsAreBounded) {
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  ServedChannel server("SLOW", [&](const Call& call) {
    if (call.code != kIpcRequestRead) return plainAnswer(call);
    released.wait();
    return Answer{1, kIpcReplyShutdown};
  });
  setWaitBound(200ms);
  {
    Client client("SLOW");
    char buffer[4];
    int length = sizeof buffer, reply = 0;
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(IpcRead(client.get(), buffer, &length, &reply), kIpcMutexWaitFailed);
    EXPECT_GE(std::chrono::steady_clock::now() - start, 200ms);
  }
  setWaitBound(10min);
  // The server's relay completes once the client has gone.
  release.set_value();
  EXPECT_EQ(server.served(), 0);
}

// A client that gave up on a transaction has gone for the server, which may still answer it into
// the data area: its end makes no more transactions, and the next client gets its own reply.
TEST(IpcChannel, AClientThatGaveUpMakesNoMoreTransactions) {
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::atomic<int> reads{0};
  ServedChannel server("GAVEUP", [&](const Call& call) {
    if (call.code != kIpcRequestRead) return plainAnswer(call);
    if (reads++ > 0) return Answer{1, kIpcReplyDone, "new"};
    released.wait();
    return Answer{1, kIpcReplyDone, "old"};
  });
  char buffer[8] = {};
  int length = sizeof buffer, reply = 0;
  {
    setWaitBound(200ms);
    Client client("GAVEUP");
    EXPECT_EQ(IpcRead(client.get(), buffer, &length, &reply), kIpcMutexWaitFailed);
    // The old request is still being answered: this end would take that reply for its own. It
    // fails at once, not after a wait for the bound, long again from here.
    setWaitBound(10min);
    length = sizeof buffer;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(IpcRead(client.get(), buffer, &length, &reply), kIpcClientGaveUp);
    EXPECT_LT(std::chrono::steady_clock::now() - start, merl::testing::kWaitBound);
    int flag = 2;
    length = 3;
    EXPECT_EQ(IpcWrite(client.get(), "abc", &length, &flag), kIpcClientGaveUp);
    release.set_value();
  }
  Client next("GAVEUP");
  ASSERT_EQ(next.error(), 0);
  length = sizeof buffer;
  ASSERT_EQ(IpcRead(next.get(), buffer, &length, &reply), 0);
  EXPECT_EQ(std::string(buffer, static_cast<std::size_t>(length)), "new");
  EXPECT_EQ(reads.load(), 2);
}

TEST(IpcChannel, UserDataAndAnUnknownModeOnClose) {
  ServedChannel server("MODE");
  Client client("MODE");
  int value = 0;
  IpcSetUserData(client.get(), &value);
  EXPECT_EQ(IpcGetUserData(client.get()), &value);
  EXPECT_EQ(IpcGetUserData(nullptr), nullptr);
  auto* head = reinterpret_cast<IpcChannelHead*>(client.get());
  head->mode = 3;
  EXPECT_EQ(IpcClose(client.get()), kIpcBadArgument);  // nothing freed
  EXPECT_EQ(head->lastError, kIpcBadArgument);
  head->mode = kIpcClient;
  EXPECT_EQ(transact(client.get(), {kIpcRequestPing, 0, 0, 0, 0}).reply, kIpcReplyPing);
}

}  // namespace
}  // namespace merl::ipc::testing
