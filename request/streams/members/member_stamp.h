#pragma once
// The member stamp (MemberStamp): a u16 big-endian length and that many bytes, at most 14, in a
// 16-byte area. The host hands it out with a member and checks it when the member is put back.

#include <cstddef>
#include <cstdint>
#include <span>

namespace merl::request {

inline constexpr std::size_t kMemberStampSize = 16;
inline constexpr std::size_t kMemberStampMaxLength = kMemberStampSize - 2;

// Copies the stamp field at the start of `source` (bytes received from the host) into `stamp`
// (16 bytes; the bytes behind the field are zeroed): 0 with *consumed the field's size; 389 when
// the source does not hold the whole field or its length is above 14 (nothing copied).
std::uint16_t copyMemberStamp(std::span<const std::uint8_t> source, std::uint8_t* stamp,
                              std::size_t* consumed);

}  // namespace merl::request
