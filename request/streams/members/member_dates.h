#pragma once
// The decoders of the answers of the date-and-time requests (AdeGetDateTime, AdeSetDateTime and
// their variants, request/ktxcreq.h). From offset 14 of the reply record the host answers each
// name sent: a u16 big-endian code, and for a get, when the code is 0, the member's last change
// (u16 big-endian year, month, day, hour, minute, second, a spare byte).

#include <cstddef>
#include <cstdint>
#include <span>

#include "request/ktxcreq.h"

namespace merl::request {

// The most names one request may carry: its answer must fit 512 bytes.
inline constexpr std::size_t kMaxGetDateNames = 49;
inline constexpr std::size_t kMaxSetDateNames = 249;

// Decodes the answers for `count` names of a get from `reply` (the bytes received) into `out`,
// the year in workstation order; an entry whose code is not 0 keeps its date and time. 0, or
// 133 when the reply ends before the answer of a name does; `out` is then untouched.
std::uint16_t decodeDateEntries(std::span<const std::uint8_t> reply, std::size_t count,
                                AdeDateTimeEntry* out);

// The same for the codes of a set.
std::uint16_t decodeDateCodes(std::span<const std::uint8_t> reply, std::size_t count,
                              std::uint16_t* out);

}  // namespace merl::request
