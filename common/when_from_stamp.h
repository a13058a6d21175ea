#pragma once
// The ".WHENFROM" attribute of a local copy of a host member: the member's 16-byte stamp
// {u16 big-endian length, at most 14 bytes} as handed out by the get, stored with its first byte
// increased by one, so that a stored stamp never begins with a zero byte. Written by the tools
// that fetch a member, read back before it is put, so that the host can refuse the upload when
// the member changed in between.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace merl {

inline constexpr char kWhenFromAttribute[] = ".WHENFROM";
inline constexpr std::size_t kStampLength = 16;
// The room to read the attribute with: the stored bytes and the terminating zero the reader adds.
inline constexpr std::size_t kWhenFromReadRoom = kStampLength + 1;
// The attribute's type value (binary) as given to the attribute store.
inline constexpr std::uint16_t kWhenFromType = 0xFFFE;

using StampBytes = std::array<std::uint8_t, kStampLength>;

// The value to store for a stamp: 16 bytes, the first increased by one.
constexpr StampBytes encodeWhenFrom(const StampBytes& stamp) {
  StampBytes stored = stamp;
  stored[0] = static_cast<std::uint8_t>(stored[0] + 1);
  return stored;
}

// The stamp from the bytes an attribute read delivered (`delivered` counts the terminating zero
// the reader adds; a reader may drop one trailing zero byte of the stored value, so what is
// missing up to 16 bytes is zero). nullopt, so that no stamp is sent, when nothing valid was
// stored: an empty value, a first byte of zero, or more than 16 bytes.
inline std::optional<StampBytes> decodeWhenFrom(const char* value, std::size_t delivered) {
  if (value == nullptr || delivered < 2 || delivered > kWhenFromReadRoom) return std::nullopt;
  StampBytes stamp{};
  for (std::size_t i = 0; i + 1 < delivered; ++i) stamp[i] = static_cast<std::uint8_t>(value[i]);
  if (stamp[0] == 0) return std::nullopt;
  stamp[0] = static_cast<std::uint8_t>(stamp[0] - 1);
  return stamp;
}

}  // namespace merl
