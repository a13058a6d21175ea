// One record of a shadow file: u16 little-endian length, then the bytes.

#include <cstdint>
#include <cstdio>

#include "common/request_protocol.h"
#include "platform/base/byte_order.h"
#include "request/streams/cache/cache_codes.h"
#include "request/streams/cache/shadow_cache.h"

namespace merl::request {

std::uint16_t AdeLSFRecord(std::FILE* file, bool write, void* buffer, std::uint16_t* length) {
  if (file == nullptr || buffer == nullptr || length == nullptr) return kAdeTransportFailed;
  if (*length == 0) return kAdeOk;
  std::uint8_t head[2];
  if (write) {
    putU16LE(head, *length);
    if (std::fwrite(head, 1, sizeof head, file) != sizeof head) return kCacheBadRecord;
    if (std::fwrite(buffer, 1, *length, file) != *length) return kCacheBadData;
    return kAdeOk;
  }
  const std::size_t got = std::fread(head, 1, sizeof head, file);
  if (got == 0) return kAdeEndOfData;
  if (got != sizeof head) return kCacheBadRecord;
  const std::uint16_t size = getU16LE(head);
  // The length field stays consumed: the record cannot be read into this buffer.
  if (size > *length) return kAdeBufferTooSmall;
  if (std::fread(buffer, 1, size, file) != size) return kCacheBadData;
  *length = size;
  return kAdeOk;
}

}  // namespace merl::request
