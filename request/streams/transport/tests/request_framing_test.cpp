// The request writer, the answer reader, the single-field encoders and decoders of both variants,
// and the reply readers' codes, against bytes written out by hand.

#include "request/streams/transport/request_framing.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/request_protocol.h"
#include "request/services/daemon/daemon_path.h"
#include "request/streams/transport/reply_readers.h"
#include "request/testing/translation_fixture.h"

namespace merl::request {
namespace {

using Bytes = std::vector<std::uint8_t>;
using testing::xcbFor;

constexpr std::uint8_t kGuard = 0xEE;

// A buffer of `room` bytes followed by guard bytes that nothing may touch.
struct Guarded {
  explicit Guarded(std::size_t room) : bytes(room + 4, kGuard), room(room) {}
  std::span<std::uint8_t> span() { return {bytes.data(), room}; }
  Bytes written(std::size_t n) const { return {bytes.begin(), bytes.begin() + n}; }
  bool guardIntact() const {
    return std::all_of(bytes.begin() + room, bytes.end(), [](auto b) { return b == kGuard; });
  }
  Bytes bytes;
  std::size_t room;
};

struct Variant {
  const char* name;
  FieldResult (*putLLString)(const char*, std::span<std::uint8_t>, std::uint16_t, XCB*);
  FieldResult (*getLLString)(std::span<const std::uint8_t>, std::span<char>, XCB*);
  FieldResult (*putLLBytes)(const void*, std::span<std::uint8_t>, std::uint16_t);
  FieldResult (*copyLLField)(std::span<const std::uint8_t>, std::span<std::uint8_t>);
  std::size_t (*putHeader)(std::uint8_t*, std::uint16_t, std::uint16_t);
  const VariantPolicy* policy;
};
const Variant kVariants[] = {
    {"classic", adePutLLString, adeGetLLString, adePutLLBytes, adeCopyLLField, AdePutRequestHeader,
     &kClassicPolicy},
    {"daemon", vdePutLLString, vdeGetLLString, vdePutLLBytes, vdeCopyLLField, VDEPutRequestHeader,
     &kDaemonPolicy},
};

class FramingTest : public ::testing::TestWithParam<Variant> {
 protected:
  // A server the daemon does not serve: both translators use the classic tables (CCSID 37).
  XCB xcb_ = xcbFor(1252, 37, "MERLHOST");
};

TEST_P(FramingTest, HeaderAndNumbersAreBigEndian) {
  const Variant& variant = GetParam();
  std::uint8_t header[4] = {};
  EXPECT_EQ(variant.putHeader(header, 0x80, 10), 4u);
  EXPECT_EQ(Bytes(header, header + 4), (Bytes{0x00, 0x80, 0x00, 0x0A}));

  Guarded out(4 + 2 + 4 + 1);
  RequestWriter w(*variant.policy, out.span());
  w.header(kRequestGetFileInfo);
  w.u16(0xBEEF);
  w.u32(0x12345678 & kHostFlagsMask);
  w.byte(0x7F);
  ASSERT_EQ(w.rc(), kAdeOk);
  EXPECT_EQ(out.written(w.size()), (Bytes{0, 1, 0, 4, 0xBE, 0xEF, 0x12, 0x34, 0x56, 0x00, 0x7F}));
  w.byte(1);  // one byte past the room
  EXPECT_EQ(w.rc(), kAdeTransportFailed);
  w.u16(0);  // the failure sticks
  EXPECT_EQ(w.rc(), kAdeTransportFailed);
  EXPECT_EQ(w.size(), 11u);
  EXPECT_TRUE(out.guardIntact());

  const Bytes answer{0xDE, 0xAD, 0xBE, 0xEF, 0x01, 0x02, 0xAB};
  ReplyReader r(*variant.policy, answer);
  EXPECT_EQ(r.u32(), 0xDEADBEEFu);
  EXPECT_EQ(r.u16(), 0x0102u);
  EXPECT_EQ(r.byte(), 0xAB);
  EXPECT_EQ(r.rc(), kAdeOk);
  EXPECT_EQ(r.u16(), 0u);  // nothing more
  EXPECT_EQ(r.rc(), kAdeTransportFailed);
}

TEST(FramingNumbers, StoreAndReadHelpersAgree) {
  std::uint8_t a[4], b[4];
  writeU32BE(0x01020304, a);
  swapU4Store(0x01020304, b);
  EXPECT_EQ(Bytes(a, a + 4), (Bytes{1, 2, 3, 4}));
  EXPECT_EQ(Bytes(b, b + 4), (Bytes{1, 2, 3, 4}));
  EXPECT_EQ(readU32BE(a), 0x01020304u);
  EXPECT_EQ(readU32Swapped(a), 0x01020304u);
  writeU16BE(0xA1B2, a);
  swapU2Store(0xA1B2, b);
  EXPECT_EQ(Bytes(a, a + 2), (Bytes{0xA1, 0xB2}));
  EXPECT_EQ(Bytes(b, b + 2), (Bytes{0xA1, 0xB2}));
  EXPECT_EQ(readU16BE(b), 0xA1B2u);
}

TEST_P(FramingTest, LLStringsAtTheirRoomAndOneByteLess) {
  const Variant& variant = GetParam();
  struct Case {
    const char* text;
    std::uint16_t length;
    Bytes wire;
  };
  const Case cases[] = {
      {nullptr, 0, {0, 0}},
      {"", 0, {0, 0}},
      {"AB", 0, {0, 2, 0xC1, 0xC2}},
      {"ABC", 2, {0, 2, 0xC1, 0xC2}},  // a length given: the text is not NUL-terminated
      {"lib/x(1)", 0, {0, 8, 0x93, 0x89, 0x82, 0x61, 0xA7, 0x4D, 0xF1, 0x5D}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text ? c.text : "(null)");
    Guarded exact(c.wire.size());
    EXPECT_EQ(variant.putLLString(c.text, exact.span(), c.length, &xcb_),
              (FieldResult{kAdeOk, c.wire.size()}));
    EXPECT_EQ(exact.written(c.wire.size()), c.wire);
    EXPECT_TRUE(exact.guardIntact());

    Guarded tight(c.wire.size() - 1);
    EXPECT_EQ(variant.putLLString(c.text, tight.span(), c.length, &xcb_).rc, kAdeTransportFailed);
    EXPECT_TRUE(tight.guardIntact());

    // Read back: the text, NUL-terminated, and the bytes consumed; one byte less of room for
    // the text and its NUL is refused.
    const std::string text =
        c.text ? std::string(c.text, c.length ? c.length : std::strlen(c.text)) : "";
    std::vector<char> in(text.size() + 1, '\x7F');
    EXPECT_EQ(variant.getLLString(c.wire, in, &xcb_), (FieldResult{kAdeOk, c.wire.size()}));
    EXPECT_EQ(std::string(in.data()), text);
    std::vector<char> small(text.size(), '\x7F');
    EXPECT_EQ(variant.getLLString(c.wire, small, &xcb_).rc, kAdeTransportFailed);
  }
}

TEST_P(FramingTest, AnLLStringLongerThanItsSourceIsRefused) {
  const Variant& variant = GetParam();
  std::vector<char> out(16);
  for (const Bytes& source : {Bytes{}, Bytes{0}, Bytes{0, 3, 0xC1, 0xC2}, Bytes{0xFF, 0xFF}}) {
    EXPECT_EQ(variant.getLLString(source, out, &xcb_).rc, kAdeTransportFailed);
  }
}

TEST_P(FramingTest, LLBytesAndFieldCopies) {
  const Variant& variant = GetParam();
  const std::uint8_t data[] = {0x00, 0x03, 0xAA, 0xBB, 0xCC, 0x99};
  struct Case {
    const void* data;
    std::uint16_t length;
    Bytes wire;
  };
  const Case cases[] = {
      {nullptr, 5, {0, 0}},
      {data + 2, 3, {0, 3, 0xAA, 0xBB, 0xCC}},
      {data, 0, {0, 3, 0xAA, 0xBB, 0xCC}},  // length 0: the data is a whole LL field
  };
  for (const Case& c : cases) {
    Guarded exact(c.wire.size());
    EXPECT_EQ(variant.putLLBytes(c.data, exact.span(), c.length),
              (FieldResult{kAdeOk, c.wire.size()}));
    EXPECT_EQ(exact.written(c.wire.size()), c.wire);
    Guarded tight(c.wire.size() - 1);
    EXPECT_EQ(variant.putLLBytes(c.data, tight.span(), c.length).rc, kAdeTransportFailed);
    EXPECT_TRUE(exact.guardIntact() && tight.guardIntact());
  }

  // A copy takes the field and no byte behind it, and returns its length + 2.
  Guarded copy(5);
  EXPECT_EQ(variant.copyLLField({data, sizeof data}, copy.span()), (FieldResult{kAdeOk, 5}));
  EXPECT_EQ(copy.written(5), Bytes(data, data + 5));
  Guarded tight(4);
  EXPECT_EQ(variant.copyLLField({data, sizeof data}, tight.span()).rc, kAdeTransportFailed);
  EXPECT_TRUE(copy.guardIntact() && tight.guardIntact());
  Guarded any(16);
  EXPECT_EQ(variant.copyLLField({data, 4}, any.span()).rc, kAdeTransportFailed);  // cut short
  EXPECT_EQ(variant.copyLLField({data, 1}, any.span()).rc, kAdeTransportFailed);
}

TEST_P(FramingTest, ARequestComesOutTheSameFromBothVariants) {
  const Variant& variant = GetParam();
  Bytes out(64);
  RequestWriter w(*variant.policy, out, &xcb_);
  w.header(kRequestGetFileInfo);
  w.u32(0x80000001 & kHostFlagsMask);
  w.byte(0);
  w.llString("MYLIB/QTXTSRC(HELLO)");
  ASSERT_EQ(w.rc(), kAdeOk);
  const Bytes expected{0,    1,    0,    4,    0x80, 0,    0,    0,    0,    0,    20,
                       0xD4, 0xE8, 0xD3, 0xC9, 0xC2, 0x61, 0xD8, 0xE3, 0xE7, 0xE3, 0xE2,
                       0xD9, 0xC3, 0x4D, 0xC8, 0xC5, 0xD3, 0xD3, 0xD6, 0x5D};
  EXPECT_EQ(Bytes(w.written().begin(), w.written().end()), expected);
}

INSTANTIATE_TEST_SUITE_P(BothVariants, FramingTest, ::testing::ValuesIn(kVariants),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Reply codes ----

Bytes reply(std::uint8_t status, std::uint16_t code, std::size_t size = kReplyHeaderSize) {
  Bytes r{0,
          1,
          0,
          4,
          status,
          0,
          0,
          0,
          static_cast<std::uint8_t>(code >> 8),
          static_cast<std::uint8_t>(code)};
  r.resize(size, 0x55);
  return r;
}

TEST(ReplyCode, StatusAndCodeOfTheReplyHeader) {
  struct Case {
    Bytes record;
    std::uint16_t classic;
    std::uint16_t daemon;
  };
  const Case cases[] = {
      {reply(0, 0), kAdeOk, kAdeOk},
      {reply(0, 0x0100, 40), 256, 256},  // the whole u16: not success
      {reply(0, 295), 295, 295},
      {reply(3, 0), kAdeBusy, kAdeHostBusy},
      {reply(7, 0), kAdeTransportFailed, kAdeTransportFailed},
      {reply(1, 0), kAdeTransportFailed, kAdeTransportFailed},
      {reply(0, 0, 9), kAdeTransportFailed, kAdeTransportFailed},  // no room for the code
      {{}, kAdeTransportFailed, kAdeTransportFailed},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(replyCode(c.record, kAdeBusy), c.classic) << c.record.size();
    EXPECT_EQ(replyCode(c.record, kAdeHostBusy), c.daemon) << c.record.size();
  }
}

TEST(ReplyCode, AFailedChannelReadIs133) {
  Bytes buffer(64);
  int received = -1;
  EXPECT_EQ(AdeReceiveReply(nullptr, buffer.data(), 64, &received), kAdeTransportFailed);
  EXPECT_EQ(received, 0);
}

// A daemon transport that delivers one prepared record.
class RecordDaemonPath final : public DaemonPath {
 public:
  RecordDaemonPath(Bytes record, std::uint16_t rc, int reportedLength)
      : record_(std::move(record)),
        rc_(rc),
        length_(reportedLength),
        previous_(setDaemonPath(this)) {}
  ~RecordDaemonPath() override { setDaemonPath(previous_); }
  int isVDEServer(const char*) override { return 1; }
  std::uint16_t connectXcb(const char*) override { return 0; }
  std::optional<XCB> xcb(const char*) override { return std::nullopt; }
  std::uint16_t sendRequest(ADECB*, const void*, std::uint16_t, const char*) override {
    return 133;
  }
  std::uint16_t spaceRead(void* buffer, int* length, ADECB*) override {
    std::memcpy(buffer, record_.data(), std::min<std::size_t>(record_.size(), *length));
    *length = length_;
    return rc_;
  }

 private:
  Bytes record_;
  std::uint16_t rc_;
  int length_;
  DaemonPath* previous_;
};

TEST(ReplyCode, DaemonPathReplies) {
  struct Case {
    Bytes record;
    std::uint16_t transportRc;
    int reportedLength;
    std::uint16_t expected;
    int received;
  };
  const Case cases[] = {
      {reply(0, 0x0100), 0, 10, 256, 10},
      {reply(3, 0), 0, 10, kAdeHostBusy, 10},
      {reply(7, 0), 0, 10, kAdeTransportFailed, 10},
      {reply(0, 0), 0, 0, kAdeTransportFailed, 0},  // empty: the stale buffer does not decide
      {reply(0, 0), 0, 9, kAdeTransportFailed, 9},
      {reply(0, 0), 133, 10, kAdeTransportFailed, 0},
      {reply(0, 0), 0, 65, kAdeTransportFailed, 0},  // more than the room it was given
  };
  for (const Case& c : cases) {
    RecordDaemonPath daemon(c.record, c.transportRc, c.reportedLength);
    Bytes buffer(64);
    int received = -1;
    EXPECT_EQ(VDEReceiveReply(buffer.data(), 64, nullptr, &received), c.expected);
    EXPECT_EQ(received, c.received);
  }
}

}  // namespace
}  // namespace merl::request
