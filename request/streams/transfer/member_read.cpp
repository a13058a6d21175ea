// Member reads in record and stream mode.

#include "request/streams/transfer/member_read.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <span>

#include "common/request_protocol.h"
#include "request/streams/transport/adecb.h"
#include "request/streams/local/local_server.h"
#include "request/streams/lifecycle/stream_hooks.h"

namespace merl::request {

namespace {

constexpr std::size_t kPrefix = 2;
constexpr std::size_t kEndRecordSize = 4;
constexpr std::size_t kLineRoom = 4096;  // of a translated line in ioBuffer, its line feed behind
constexpr char kLineEnd = '\n';

// The direction of member text: 7 with open flag 0x40, else 5; both host to workstation.
std::uint16_t memberDirection(const ADECB& adecb) {
  return (adecb.openFlags & kOpenTranslateAlt) ? 7 : 5;
}

bool isEndRecord(std::span<const std::uint8_t> record) {
  return record.size() >= kPrefix && record[0] == 0xFF && record[1] == 0xFF;
}

// The code an end record ends the answer with: its final code, 260 for 0; 133 when the code is
// not there.
std::uint16_t endCode(std::span<const std::uint8_t> record) {
  if (record.size() < kEndRecordSize) return kAdeTransportFailed;
  const std::uint16_t code = readU16BE(record.data() + kPrefix);
  return code == 0 ? std::uint16_t{kAdeEndOfData} : code;
}

std::span<const char> lineOf(std::span<const std::uint8_t> record) {
  return {reinterpret_cast<const char*>(record.data()) + kPrefix, record.size() - kPrefix};
}

// Writes the delivered line and its line feed to the stream's cache writer.
std::uint16_t writeThrough(ADECB& adecb, const char* line, std::size_t size) {
  std::vector<char>& io = adecb.ioBuffer;
  std::uint16_t written = 0;
  std::uint16_t rc = kAdeTransportFailed;
  if (size + 1 <= io.size()) {
    std::memcpy(io.data(), line, size);
    io[size] = kLineEnd;
    rc = AdeLocalWriteRecord(adecb.cacheWriter, io.data(),
                                        static_cast<std::uint16_t>(size + 1), &written);
  }
  if (rc == kAdeOk && written == size + 1) return kAdeOk;
  reportCache("ADEREAD: GET - LSF WRITE FAIL FOR %s.", 0, adecb.shadowPath);
  return kAdeShadowFileFailed;
}

}  // namespace

std::uint16_t readMemberRecord(const OpenVariant& variant, ADECB& adecb, char* buffer,
                               std::uint16_t length, std::uint16_t* outLength, XCB* xcb) {
  *outLength = 0;
  if (adecb.ioBuffer.size() < kMemberIoBufferSize) return kAdeTransportFailed;
  int n = 0;
  int reply = 0;
  if (const std::uint16_t rc = variant.readRecord(
          adecb, adecb.ioBuffer.data(), static_cast<int>(kMemberIoBufferSize), &n, &reply);
      rc != kAdeOk)
    return rc;
  if (n < 1) {
    // The answer stopped short of its end record: what was read is not the whole member.
    adecb.fillFailed = true;
    return kAdeNoData;
  }
  const std::span<const std::uint8_t> record{
      reinterpret_cast<const std::uint8_t*>(adecb.ioBuffer.data()), static_cast<std::size_t>(n)};
  if (isEndRecord(record)) return endCode(record);
  if (record.size() < kPrefix) return kAdeTransportFailed;
  std::span<const char> line = lineOf(record);
  std::uint16_t result = kAdeOk;
  // One byte of the caller's room stays unused, as callers of a cut line expect.
  const std::size_t room = length > 0 ? length - 1u : 0u;
  if (line.size() > room) {
    line = line.first(room);
    result = kAdeRecordCut;
  }
  std::size_t produced = 0;
  if (const std::uint16_t rc = translateInto(variant.policy, memberDirection(adecb), line,
                                             {buffer, length}, xcb, &produced);
      rc != kAdeOk)
    return rc;
  *outLength = static_cast<std::uint16_t>(produced);
  if (adecb.cacheWrite && adecb.cacheWriter != nullptr) {
    if (writeThrough(adecb, buffer, produced) != kAdeOk && result == kAdeOk)
      result = kAdeShadowFileFailed;
  }
  return result;
}

std::uint16_t readMemberStream(const OpenVariant& variant, ADECB& adecb, char* buffer,
                               std::uint16_t length, std::uint16_t* outLength, XCB* xcb) {
  std::vector<char>& io = adecb.ioBuffer;
  if (io.size() < kLineRoom + 1) return kAdeTransportFailed;
  std::size_t delivered = 0;
  // Hands out the first `size` bytes of ioBuffer as far as they fit; the rest stays at its start.
  auto deliver = [&](std::size_t size) {
    const std::size_t taken = std::min(size, std::size_t{length} - delivered);
    std::memcpy(buffer + delivered, io.data(), taken);
    std::memmove(io.data(), io.data() + taken, size - taken);
    adecb.bufferedBytes = static_cast<std::uint16_t>(size - taken);
    delivered += taken;
  };
  if (adecb.bufferedBytes > 0) deliver(std::min<std::size_t>(adecb.bufferedBytes, io.size()));

  std::uint16_t result = kAdeOk;
  std::array<std::uint8_t, kMemberIoBufferSize> area;
  while (result == kAdeOk && delivered < length) {
    int n = 0;
    int reply = 0;
    if (variant.readRecord(adecb, area.data(), static_cast<int>(area.size()), &n, &reply) !=
            kAdeOk ||
        n < 1) {
      result = kAdeStreamReadFailed;
      break;
    }
    const std::span<const std::uint8_t> record{area.data(), static_cast<std::size_t>(n)};
    if (isEndRecord(record)) {
      const std::uint16_t code = endCode(record);
      result = code == kAdeEndOfData ? std::uint16_t{kAdeOk} : code;
      break;
    }
    if (record.size() < kPrefix) {
      result = kAdeTransportFailed;
      break;
    }
    std::size_t produced = 0;
    result = translateInto(variant.policy, memberDirection(adecb), lineOf(record),
                           {io.data(), kLineRoom}, xcb, &produced);
    if (result != kAdeOk) break;
    io[produced] = kLineEnd;
    deliver(produced + 1);
  }
  *outLength = static_cast<std::uint16_t>(delivered);
  return result;
}

}  // namespace merl::request
