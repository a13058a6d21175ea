#pragma once
// The remote host API calls that the request library keeps to itself.

#include <cstdint>

#include "request/ktxcreq.h"

namespace merl::request {

// QTQGESP on the server: the encoding scheme (*value) and elements (128 bytes, at most 32 u32 in
// the workstation's order; *count of them valid, never above 32) of the CCSID input1. *count
// goes to the host as the caller's element count. 0, or 133 (no active entry), 13 or the run's
// code (outputs untouched).
int QTQGESP(const char* server, std::uint32_t input1, std::uint32_t input2, std::uint32_t* count,
            std::uint32_t* value, void* elements, CcsidFeedback* feedback);

// Swaps the first count ÷ 2 pairs of big-endian u32 elements to the workstation's order; an odd
// count leaves the last element as it is. `count` is at most 32.
void swapElementPairs(std::uint8_t* elements, std::uint32_t count);

// The 12 feedback bytes as the host sends them (big-endian) into the workstation's form.
void feedbackOut(const std::uint8_t* host, CcsidFeedback* feedback);

// Host feedback into a return code: 0, or 768 + 16 × class + code.
std::uint16_t feedbackCode(const CcsidFeedback& feedback);

}  // namespace merl::request
