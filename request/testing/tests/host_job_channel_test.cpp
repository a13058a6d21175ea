// The host job behind a real IPC channel, reached with the bare client calls from this process
// and from another one.

#include "request/testing/host_job_channel.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <future>
#include <memory>

#include "hostsim/base/host_text.h"
#include "platform/base/byte_order.h"
#include "platform/testing/command_process.h"
#include "platform/testing/test_directory.h"
#include "registry/ktxccdlg.h"
#include "request/testing/big_endian_bytes.h"
#include "request/testing/hello_host_model.h"

namespace merl::request::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

Bytes ebcdic(const std::string& text) { return hostsim::fromUtf8(text, 37); }
Bytes llText(const std::string& text) {
  return u16(static_cast<std::uint16_t>(text.size())) + ebcdic(text);
}
Bytes record(const Bytes& data) { return u16(static_cast<std::uint16_t>(data.size())) + data; }

Bytes getRequest(const std::string& member, std::uint32_t options) {
  return u16(1) + u16(1) + u32(options) + Bytes{0} + llText(member) + u16(0);
}
Bytes putRequest(const std::string& member, std::uint32_t options) {
  return u16(1) + u16(3) + u32(options) + Bytes{0} + llText(member) + u16(0) + u16(0);
}
const Bytes kEndRecord{0xFF, 0xFF};
constexpr int kError = kIpcReplyError;
constexpr int kShutdown = kIpcReplyShutdown;
constexpr int kMore = kIpcReplyMore;
constexpr int kDone = kIpcReplyDone;

std::string toHex(const Bytes& bytes) {
  std::string hex;
  for (auto b : bytes) {
    char two[3];
    std::snprintf(two, sizeof two, "%02x", b);
    hex += two;
  }
  return hex;
}

// One read: the call's result, the reply and the bytes.
struct Read {
  int rc;
  int reply;
  Bytes bytes;
  bool operator==(const Read&) const = default;
};
void PrintTo(const Read& r, std::ostream* os) {
  *os << "{rc " << r.rc << ", reply " << r.reply << ", " << r.bytes.size() << " bytes}";
}

// A client end, used by the thread that made it.
class Client {
 public:
  explicit Client(const std::string& name) : channel_(IpcOpen(name.c_str(), kIpcClient, &error_)) {}
  ~Client() { IpcClose(channel_); }
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  IpcChannel* get() const { return channel_; }
  int error() const { return error_; }
  int write(const Bytes& bytes, int flag = 2) {
    int length = static_cast<int>(bytes.size());
    return IpcWrite(channel_, bytes.data(), &length, &flag);
  }
  Read read(int capacity = 4095) {
    Bytes buffer(static_cast<std::size_t>(capacity));
    int length = capacity;
    int reply = 0;
    int rc = IpcRead(channel_, buffer.data(), &length, &reply);
    buffer.resize(static_cast<std::size_t>(std::max(length, 0)));
    return {rc, reply, buffer};
  }

 private:
  int error_ = -1;
  IpcChannel* channel_;
};

Read done(const Bytes& bytes) { return {0, kDone, bytes}; }

class HostJobChannelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = merl::testing::freshTestDirectory("channel-");
    model_ = helloHostModel(dir_, "Hello\n\nworld  \n");
    channel_ = std::make_unique<HostJobChannel>(*model_);
  }

  // What the job answers to a request without side effects, record by record.
  std::vector<Read> expectedReads(const Bytes& request) {
    std::vector<Read> reads;
    for (auto& r : channel_->job().answer(request)) reads.push_back(done(r));
    reads.push_back(done({}));
    return reads;
  }
  static std::vector<Read> readAll(Client& c, std::size_t count, int capacity = 4095) {
    std::vector<Read> reads;
    for (std::size_t i = 0; i < count; ++i) reads.push_back(c.read(capacity));
    return reads;
  }

  fs::path dir_;
  std::unique_ptr<hostsim::HostModel> model_;
  std::unique_ptr<HostJobChannel> channel_;
};

TEST_F(HostJobChannelTest, RegistersTheServerAsTheDaemonDoes) {
  ActTabEntry* entry = SMSDLGactive("MERLHOST");
  ASSERT_NE(entry, nullptr);
  EXPECT_STREQ(entry->hostType, "600");
  EXPECT_EQ(entry->xcb.hostCcsid, 37u);
  EXPECT_EQ(entry->xcb.pcCodePage, 1252u);
  EXPECT_EQ(entry->xcb.keepActive, 1u);
  EXPECT_EQ(entry->xcb.daemonConnected, 0u);
  EXPECT_EQ(entry->xcb.dbcs, 0u);
  EXPECT_EQ(entry->xcb.hostClass, 6);
  EXPECT_EQ(std::string(entry->xcb.hostSerial), "ALICE");
  {
    Client c("MERLHOST");
    ASSERT_EQ(c.error(), 0);
    EXPECT_EQ(SMS_XCB(c.get()), &entry->xcb);
  }
  EXPECT_THROW(HostJobChannel{*model_}, std::runtime_error);  // the name is taken
  channel_->stop();
  EXPECT_EQ(SMSDLGactive("MERLHOST"), nullptr);
  channel_->stop();
}

TEST_F(HostJobChannelTest, EachReadHandsOutOneRecordThenNothing) {
  const Bytes get = getRequest("MYLIB/QTXTSRC(HELLO)", 0x4000);
  std::vector<Read> expected = expectedReads(get);
  ASSERT_EQ(expected.size(), 6u);  // the reply, three records, the end record, then nothing
  expected.push_back(done({}));
  Client c("MERLHOST");
  ASSERT_EQ(c.write(get), 0);
  EXPECT_EQ(readAll(c, expected.size()), expected);
}

TEST_F(HostJobChannelTest, ALongRecordComesInPiecesAnsweredMore) {
  Client c("MERLHOST");
  // A whole-member put as one message of several Write blocks: request, ten records of 4,000
  // bytes and one whose record is 5,000 bytes long, all with "more to come", then the end.
  ASSERT_EQ(c.write(putRequest("MYLIB/QTXTSRC(BIG)", 0x400), 1), 0);
  for (int i = 0; i < 10; ++i) ASSERT_EQ(c.write(record(Bytes(4000, 0xC1 + i)), 1), 0);
  const Bytes longData(4998, 0xF0);
  ASSERT_EQ(c.write(record(longData), 1), 0);
  ASSERT_EQ(c.write(kEndRecord), 0);
  const Read stored = c.read();
  ASSERT_EQ(stored.bytes.size(), 30u);
  EXPECT_EQ(stored.bytes[4], 0);  // done
  EXPECT_EQ(getU16BE(stored.bytes.data() + 8), 0);

  ASSERT_EQ(c.write(getRequest("MYLIB/QTXTSRC(BIG)", 0x400)), 0);
  EXPECT_EQ(c.read().reply, kDone);  // the reply
  for (int i = 0; i < 10; ++i) EXPECT_EQ(c.read(), done(record(Bytes(4000, 0xC1 + i)))) << i;
  const Bytes whole = record(longData);
  EXPECT_EQ(c.read(), done(Bytes(whole.begin(), whole.begin() + 4095)));
  EXPECT_EQ(c.read(), (Read{0, kMore, Bytes(whole.begin() + 4095, whole.end())}));
  EXPECT_EQ(c.read(), done(kEndRecord + u16(0)));
  EXPECT_EQ(c.read(), done({}));
}

TEST_F(HostJobChannelTest, APutWaitsForItsEndRecord) {
  Client c("MERLHOST");
  // As a put stream writes: the request, then each record a message of its own.
  ASSERT_EQ(c.write(u16(1) + u16(3) + u32(0x400) + Bytes{0} + llText("MYLIB/QTXTSRC(HELLO)")), 0);
  ASSERT_EQ(c.write(record(ebcdic("one"))), 0);
  EXPECT_EQ(c.read(), done({}));  // no answer before the end record
  ASSERT_EQ(c.write(record(ebcdic("two")) + kEndRecord), 0);
  const Read stored = c.read();
  ASSERT_EQ(stored.bytes.size(), 30u);
  EXPECT_EQ(Bytes(stored.bytes.begin(), stored.bytes.begin() + 10),
            Bytes({0, 1, 0, 3, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(c.read(), done({}));

  ASSERT_EQ(c.write(getRequest("MYLIB/QTXTSRC(HELLO)", 0x400)), 0);
  const auto reads = readAll(c, 4);
  EXPECT_EQ(reads[1], done(record(ebcdic("one"))));
  EXPECT_EQ(reads[2], done(record(ebcdic("two"))));
  EXPECT_EQ(reads[3], done(kEndRecord + u16(0)));
}

TEST_F(HostJobChannelTest, ANewRequestDropsTheUnreadAnswer) {
  Client c("MERLHOST");
  ASSERT_EQ(c.write(getRequest("MYLIB/QTXTSRC(HELLO)", 0)), 0);
  ASSERT_EQ(c.read().reply, kDone);  // only the reply of the get
  const Bytes info = u16(1) + u16(4) + u32(0x20000000) + Bytes{0} + llText("MYLIB/QTXTSRC(HELLO)");
  ASSERT_EQ(c.write(info), 0);
  const auto expected = expectedReads(info);
  EXPECT_EQ(readAll(c, expected.size()), expected);
}

TEST_F(HostJobChannelTest, DataGoOnUntilTheClientReads) {
  Client c("MERLHOST");
  ASSERT_EQ(c.write(u16(0x80) + u16(6) + llText("MYLIB/QTXTSRC(HELLO)") + u32(1) + Bytes(14, 0x40)),
            0);
  ASSERT_EQ(c.write(Bytes(22, 0xC1)), 0);
  ASSERT_EQ(c.write(Bytes(22, 0xC2)), 0);
  const Read final = c.read(32);
  ASSERT_EQ(final.bytes.size(), 14u);
  EXPECT_EQ(getU32BE(final.bytes.data() + 10), 2u);  // both records taken
  // A Read ends a message still being written: the client sends a Write block of 32,760 bytes
  // (a whole request, its name padded with blanks) and keeps the byte behind it.
  std::string name = "MYLIB/QTXTSRC(HELLO)";
  name.resize(32760 - 11, ' ');
  const Bytes info = u16(1) + u16(4) + u32(0x20000000) + Bytes{0} + llText(name);
  ASSERT_EQ(info.size(), 32760u);
  ASSERT_EQ(c.write(info + Bytes{0x40}, 1), 0);
  EXPECT_EQ(readAll(c, 2), expectedReads(info));
}

TEST_F(HostJobChannelTest, ReadsFailOrStallWhenTold) {
  const Bytes get = getRequest("MYLIB/QTXTSRC(HELLO)", 0);
  const std::vector<Read> expected = expectedReads(get);
  auto stalled = std::async(std::launch::async, [&] {
    Client c("MERLHOST");
    EXPECT_EQ(c.write(get), 0);
    channel_->failNextRead(kError);
    std::vector<Read> reads{c.read()};
    channel_->stallNextRead();
    for (std::size_t i = 0; i < expected.size(); ++i) reads.push_back(c.read());
    return reads;
  });
  ASSERT_TRUE(channel_->waitForStalledRead(20s));
  EXPECT_EQ(stalled.wait_for(0s), std::future_status::timeout);
  channel_->releaseRead();
  std::vector<Read> reads = stalled.get();
  EXPECT_EQ(reads.front(), (Read{0, kError, {}}));  // and nothing of the answer used
  EXPECT_EQ(std::vector<Read>(reads.begin() + 1, reads.end()), expected);

  {
    Client c("MERLHOST");
    channel_->failNextRead(kShutdown);
    EXPECT_EQ(c.read(), (Read{0, kShutdown, {}}));
  }
  channel_->stop();
  EXPECT_TRUE(channel_->ended());
  EXPECT_EQ(SMSDLGactive("MERLHOST"), nullptr);
}

TEST_F(HostJobChannelTest, AShutdownEndsTheLoop) {
  {
    Client c("MERLHOST");
    EXPECT_EQ(IpcShutdown(c.get()), 0);
  }
  channel_->stop();
  EXPECT_TRUE(channel_->ended());
  EXPECT_EQ(SMSDLGactive("MERLHOST"), nullptr);
  // The name is free for the next server.
  HostJobChannel again(*model_);
  EXPECT_NE(SMSDLGactive("MERLHOST"), nullptr);
}

TEST_F(HostJobChannelTest, AClientInAnotherProcessReadsTheSameRecords) {
  const Bytes get = getRequest("MYLIB/QTXTSRC(HELLO)", 0x100);
  merl::testing::CommandProcess client("host_job_client", {"MERLHOST", toHex(get), "4095"});
  for (const Read& r : expectedReads(get)) {
    EXPECT_EQ(client.readLine(), std::to_string(r.reply) + " " + toHex(r.bytes));
  }
  EXPECT_EQ(client.wait(), 0);
}

}  // namespace
}  // namespace merl::request::testing
