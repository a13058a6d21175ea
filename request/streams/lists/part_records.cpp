// AdeDecodePartRecord and VDEDecodePartRecord (part_records.h).

#include "request/streams/lists/part_records.h"

#include "common/request_protocol.h"
#include "request/streams/transport/request_framing.h"

namespace merl::request {

namespace {

constexpr std::size_t kLengthField = 2;
constexpr std::size_t kSeparatorAndEnd = 2;

std::uint16_t decodePartRecord(const VariantPolicy& policy, std::uint32_t openFlags,
                               std::uint32_t mask, std::span<const std::uint8_t> record,
                               char* buffer, std::uint16_t size, std::uint16_t* length, XCB* xcb) {
  if (!(mask & kPartRecordBits)) return kAdeOk;
  if (buffer == nullptr || length == nullptr) return kAdeTransportFailed;
  const char separator = (openFlags & kPartFieldsSeparatedByNul) ? '\0' : ' ';
  ReplyReader reader(policy, record, xcb);
  std::size_t at = 0;
  for (int i = 0; i < kPartFieldCount; ++i) {
    if (!(mask & partFieldBit(i))) continue;
    // The field must lie within the record, and fit the room with its separator and the NUL.
    if (reader.remaining() < kLengthField) return kAdeTransportFailed;
    const std::size_t n = readU16BE(record.data() + reader.consumed());
    if (n > reader.remaining() - kLengthField) return kAdeTransportFailed;
    if (at + n + kSeparatorAndEnd > size) return kAdeBufferTooSmall;
    const std::span<const std::uint8_t> text = reader.llBytes();
    const std::size_t produced = reader.translate(text, {buffer + at, size - at - kSeparatorAndEnd});
    // A translation that grows the text past the room leaves it as one that does not fit.
    if (reader.rc() == kAdeTransportFailed) return kAdeBufferTooSmall;
    if (reader.rc() != kAdeOk) return reader.rc();
    at += produced;
    buffer[at++] = separator;
  }
  if (at + 1 > size) return kAdeBufferTooSmall;
  buffer[at++] = '\0';
  *length = static_cast<std::uint16_t>(at);
  return kAdeOk;
}

}  // namespace

std::uint16_t AdeDecodePartRecord(std::uint32_t openFlags, std::uint32_t mask,
                                  std::span<const std::uint8_t> record, char* buffer,
                                  std::uint16_t size, std::uint16_t* length, XCB* xcb) {
  return decodePartRecord(kClassicPolicy, openFlags, mask, record, buffer, size, length, xcb);
}

std::uint16_t VDEDecodePartRecord(std::uint32_t openFlags, std::uint32_t mask,
                                  std::span<const std::uint8_t> record, char* buffer,
                                  std::uint16_t size, std::uint16_t* length, XCB* xcb) {
  return decodePartRecord(kDaemonPolicy, openFlags, mask, record, buffer, size, length, xcb);
}

}  // namespace merl::request
