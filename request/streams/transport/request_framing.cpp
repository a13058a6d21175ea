// The request writer, the answer reader and the single-field encoders and decoders of both
// variants.

#include "request/streams/transport/request_framing.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

#include "platform/base/byte_order.h"
#include "request/ktxcreq.h"
#include "runtime/host/api/conversion_exports.h"

namespace merl::request {

namespace {

// The longest text a translator takes (its length is a signed 16-bit value).
constexpr std::size_t kMaxTranslated = std::numeric_limits<std::int16_t>::max();
// The most a translator reports as its out-length.
constexpr std::size_t kMaxOutLength = std::numeric_limits<std::uint16_t>::max();
// The room an LL string may take, as a multiple of its text's length: translation to a
// double-byte host text can grow it.
constexpr std::size_t kLLStringGrowth = 3;
// The run-time library's "the result does not fit" (daemon-path translation).
constexpr std::uint16_t kRuntimeNoRoom = 7;

std::span<const char> asChars(std::span<const std::uint8_t> bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

}  // namespace

void writeU16BE(std::uint16_t value, std::uint8_t* p) { putU16BE(p, value); }

void writeU32BE(std::uint32_t value, std::uint8_t* p) { putU32BE(p, value); }

void swapU2Store(std::uint16_t value, std::uint8_t* p) {
  const auto swapped = static_cast<std::uint16_t>(WVCR_Swap_U2_Bytes(value));
  std::memcpy(p, &swapped, sizeof swapped);
}

void swapU4Store(std::uint32_t value, std::uint8_t* p) {
  const auto swapped = static_cast<std::uint32_t>(WVCR_Swap_U4_Bytes(value));
  std::memcpy(p, &swapped, sizeof swapped);
}

std::uint16_t readU16BE(const std::uint8_t* p) { return getU16BE(p); }

std::uint32_t readU32BE(const std::uint8_t* p) { return getU32BE(p); }

std::uint32_t readU32Swapped(const std::uint8_t* p) {
  std::uint32_t stored = 0;
  std::memcpy(&stored, p, sizeof stored);
  return static_cast<std::uint32_t>(WVCR_Swap_U4_Bytes(stored));
}

const VariantPolicy kClassicPolicy{adeXlateToRoom, writeU16BE, writeU32BE, readU32BE};
const VariantPolicy kDaemonPolicy{VDEXlate, swapU2Store, swapU4Store, readU32Swapped};

std::uint16_t translateInto(const VariantPolicy& policy, std::uint16_t flags,
                            std::span<const char> text, std::span<char> target, XCB* xcb,
                            std::size_t* produced) {
  *produced = 0;
  if (text.empty()) return kAdeOk;
  if (text.size() > kMaxTranslated) return kAdeTransportFailed;
  // Both translators are told the room; a target smaller than the source gets a scratch copy, so
  // that a translation that shrinks the text still fits.
  thread_local std::vector<char> scratch;
  std::span<char> out = target;
  if (target.size() < text.size()) {
    scratch.resize(text.size());
    out = scratch;
  }
  auto outLength = static_cast<std::uint16_t>(std::min(out.size(), kMaxOutLength));
  const std::uint16_t rc = policy.translate(
      flags, text.data(), out.data(), static_cast<std::int16_t>(text.size()), &outLength, xcb);
  if (rc == kAdeTransportFailed || rc == kRuntimeNoRoom) return kAdeTransportFailed;
  if (rc != kAdeOk) return rc;
  if (outLength > target.size()) return kAdeTransportFailed;
  if (out.data() != target.data()) std::copy_n(out.data(), outLength, target.data());
  *produced = outLength;
  return kAdeOk;
}

// ---- RequestWriter ----

RequestWriter::RequestWriter(const VariantPolicy& policy, std::span<std::uint8_t> buffer, XCB* xcb)
    : policy_(policy), buffer_(buffer), xcb_(xcb) {}

std::span<std::uint8_t> RequestWriter::take(std::size_t n) {
  if (rc_ != kAdeOk) return {};
  if (n > buffer_.size() - size_) {
    rc_ = kAdeTransportFailed;
    return {};
  }
  auto taken = buffer_.subspan(size_, n);
  size_ += n;
  return taken;
}

void RequestWriter::header(AdeRequestCode code) {
  u16(code.requestClass);
  u16(code.function);
}

void RequestWriter::u16(std::uint16_t value) {
  if (auto field = take(2); !field.empty()) policy_.putU16(value, field.data());
}

void RequestWriter::u32(std::uint32_t value) {
  if (auto field = take(4); !field.empty()) policy_.putU32(value, field.data());
}

void RequestWriter::byte(std::uint8_t value) {
  if (auto field = take(1); !field.empty()) field[0] = value;
}

void RequestWriter::bytes(std::span<const std::uint8_t> data) {
  if (auto field = take(data.size()); !field.empty())
    std::copy(data.begin(), data.end(), field.begin());
}

void RequestWriter::llString(const char* text, std::uint16_t length) {
  const std::size_t n = text == nullptr ? 0 : length != 0 ? length : std::strlen(text);
  auto field = take(2);
  if (field.empty()) return;
  std::size_t produced = 0;
  if (n > 0) {
    const std::size_t room = std::min(kLLStringGrowth * n, buffer_.size() - size_);
    auto target = buffer_.subspan(size_, room);
    const std::uint16_t rc =
        translateInto(policy_, kToHost, {text, n}, {reinterpret_cast<char*>(target.data()), room},
                      xcb_, &produced);
    if (rc != kAdeOk) {
      rc_ = rc;
      return;
    }
  }
  policy_.putU16(static_cast<std::uint16_t>(produced), field.data());
  size_ += produced;
}

void RequestWriter::llBytes(const void* data, std::uint16_t length) {
  if (data == nullptr) {
    u16(0);
    return;
  }
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  if (length == 0) {
    // A whole LL field: its own length says how much to copy.
    if (auto field = take(2 + std::size_t{readU16BE(bytes)}); !field.empty())
      std::copy_n(bytes, field.size(), field.begin());
    return;
  }
  auto field = take(2 + std::size_t{length});
  if (field.empty()) return;
  policy_.putU16(length, field.data());
  std::copy_n(bytes, length, field.begin() + 2);
}

void RequestWriter::llField(std::span<const std::uint8_t> source) {
  ReplyReader reader(policy_, source);
  auto field = reader.llField();
  if (reader.rc() != kAdeOk) {
    if (rc_ == kAdeOk) rc_ = reader.rc();
    return;
  }
  bytes(field);
}

// ---- ReplyReader ----

ReplyReader::ReplyReader(const VariantPolicy& policy, std::span<const std::uint8_t> source,
                         XCB* xcb)
    : policy_(policy), source_(source), xcb_(xcb) {}

std::span<const std::uint8_t> ReplyReader::bytes(std::size_t n) {
  if (rc_ != kAdeOk) return {};
  if (n > remaining()) {
    rc_ = kAdeTransportFailed;
    return {};
  }
  auto taken = source_.subspan(position_, n);
  position_ += n;
  return taken;
}

std::uint8_t ReplyReader::byte() {
  auto field = bytes(1);
  return field.empty() ? 0 : field[0];
}

std::uint16_t ReplyReader::u16() {
  auto field = bytes(2);
  return field.empty() ? 0 : readU16BE(field.data());
}

std::uint32_t ReplyReader::u32() {
  auto field = bytes(4);
  return field.empty() ? 0 : policy_.getU32(field.data());
}

std::span<const std::uint8_t> ReplyReader::llBytes() { return bytes(u16()); }

std::span<const std::uint8_t> ReplyReader::llField() {
  if (rc_ != kAdeOk || remaining() < 2) {
    fail(kAdeTransportFailed);
    return {};
  }
  const std::size_t start = position_;
  llBytes();
  return rc_ == kAdeOk ? source_.subspan(start, position_ - start)
                       : std::span<const std::uint8_t>{};
}

std::size_t ReplyReader::translate(std::span<const std::uint8_t> text, std::span<char> out) {
  if (rc_ != kAdeOk) return 0;
  std::size_t produced = 0;
  if (const std::uint16_t rc =
          translateInto(policy_, kFromHost, asChars(text), out, xcb_, &produced);
      rc != kAdeOk) {
    fail(rc);
    return 0;
  }
  return produced;
}

std::size_t ReplyReader::llString(std::span<char> out) {
  auto text = llBytes();
  if (rc_ != kAdeOk) return 0;
  if (out.empty()) {
    fail(kAdeTransportFailed);
    return 0;
  }
  const std::size_t produced = translate(text, out.first(out.size() - 1));
  if (rc_ != kAdeOk) return 0;
  out[produced] = '\0';
  return produced;
}

// ---- Single fields ----

namespace {

std::size_t putHeader(const VariantPolicy& policy, std::uint8_t* buffer, std::uint16_t requestClass,
                      std::uint16_t function) {
  RequestWriter writer(policy, {buffer, kRequestHeaderSize});
  writer.header({requestClass, function});
  return writer.size();
}

FieldResult putLLString(const VariantPolicy& policy, const char* text, std::span<std::uint8_t> room,
                        std::uint16_t length, XCB* xcb) {
  RequestWriter writer(policy, room, xcb);
  writer.llString(text, length);
  return {writer.rc(), writer.rc() == kAdeOk ? writer.size() : 0};
}

FieldResult getLLString(const VariantPolicy& policy, std::span<const std::uint8_t> source,
                        std::span<char> out, XCB* xcb) {
  ReplyReader reader(policy, source, xcb);
  reader.llString(out);
  return {reader.rc(), reader.rc() == kAdeOk ? reader.consumed() : 0};
}

FieldResult putLLBytes(const VariantPolicy& policy, const void* data, std::span<std::uint8_t> room,
                       std::uint16_t length) {
  RequestWriter writer(policy, room);
  writer.llBytes(data, length);
  return {writer.rc(), writer.rc() == kAdeOk ? writer.size() : 0};
}

FieldResult copyLLField(const VariantPolicy& policy, std::span<const std::uint8_t> source,
                        std::span<std::uint8_t> target) {
  RequestWriter writer(policy, target);
  writer.llField(source);
  return {writer.rc(), writer.rc() == kAdeOk ? writer.size() : 0};
}

}  // namespace

std::size_t AdePutRequestHeader(std::uint8_t* buffer, std::uint16_t requestClass,
                                std::uint16_t function) {
  return putHeader(kClassicPolicy, buffer, requestClass, function);
}

std::size_t VDEPutRequestHeader(std::uint8_t* buffer, std::uint16_t requestClass,
                                std::uint16_t function) {
  return putHeader(kDaemonPolicy, buffer, requestClass, function);
}

FieldResult adePutLLString(const char* text, std::span<std::uint8_t> room, std::uint16_t length,
                           XCB* xcb) {
  return putLLString(kClassicPolicy, text, room, length, xcb);
}

FieldResult vdePutLLString(const char* text, std::span<std::uint8_t> room, std::uint16_t length,
                           XCB* xcb) {
  return putLLString(kDaemonPolicy, text, room, length, xcb);
}

FieldResult adeGetLLString(std::span<const std::uint8_t> source, std::span<char> out, XCB* xcb) {
  return getLLString(kClassicPolicy, source, out, xcb);
}

FieldResult vdeGetLLString(std::span<const std::uint8_t> source, std::span<char> out, XCB* xcb) {
  return getLLString(kDaemonPolicy, source, out, xcb);
}

FieldResult adePutLLBytes(const void* data, std::span<std::uint8_t> room, std::uint16_t length) {
  return putLLBytes(kClassicPolicy, data, room, length);
}

FieldResult vdePutLLBytes(const void* data, std::span<std::uint8_t> room, std::uint16_t length) {
  return putLLBytes(kDaemonPolicy, data, room, length);
}

FieldResult adeCopyLLField(std::span<const std::uint8_t> source, std::span<std::uint8_t> target) {
  return copyLLField(kClassicPolicy, source, target);
}

FieldResult vdeCopyLLField(std::span<const std::uint8_t> source, std::span<std::uint8_t> target) {
  return copyLLField(kDaemonPolicy, source, target);
}

}  // namespace merl::request
