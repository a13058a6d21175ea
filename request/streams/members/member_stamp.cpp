#include "request/streams/members/member_stamp.h"

#include <cstring>

#include "common/request_protocol.h"
#include "platform/base/byte_order.h"

namespace merl::request {

std::uint16_t copyMemberStamp(std::span<const std::uint8_t> source, std::uint8_t* stamp,
                              std::size_t* consumed) {
  if (source.size() < 2) return kAdeBadStamp;
  const std::size_t length = getU16BE(source.data());
  if (length > kMemberStampMaxLength || source.size() < 2 + length) return kAdeBadStamp;
  std::memset(stamp, 0, kMemberStampSize);
  std::memcpy(stamp, source.data(), 2 + length);
  *consumed = 2 + length;
  return kAdeOk;
}

}  // namespace merl::request
