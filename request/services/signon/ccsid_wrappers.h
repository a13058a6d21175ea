#pragma once
// What VDEGetESCSEPElements decodes of a classic server's answer.

#include <cstddef>
#include <cstdint>
#include <span>

#include "common/host_api_formats.h"

namespace merl::request {

// The record of encoding elements, as the wrapper keeps it in a shadow file: count and value
// (u32), the 128 element bytes in the workstation's order, the 12-byte feedback; numbers
// little-endian.
inline constexpr std::size_t kEncodingElementsRecord =
    8 + hostapi::kEncodingElementsLength + hostapi::kFeedbackLength;

// The answer to the request {2,7} in its reply record (from offset 8: count, value, elements,
// feedback, as the host sends them) into `record`; the count is at most 32, and the first count
// ÷ 2 pairs of elements are swapped. 0, or 133 when the reply is too short to hold the answer.
std::uint16_t decodeElementsReply(std::span<const std::uint8_t> reply,
                                  std::span<std::uint8_t, kEncodingElementsRecord> record);

}  // namespace merl::request
