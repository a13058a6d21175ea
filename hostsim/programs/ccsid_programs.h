#pragma once
// The simulated host's CCSID information: a small table of CCSIDs with their related default
// CCSID, encoding scheme and encoding elements, answered by the APIs QTQGRDC and QTQGESP and by
// the host server job's request {2,7}.

#include <cstdint>
#include <vector>

namespace merl::hostsim {

struct CcsidInformation {
  std::uint32_t relatedDefault;
  std::uint32_t encodingScheme;
  std::vector<std::uint32_t> elements;  // may be more than the 32 an answer holds
};

// Feedback of an unknown CCSID: class 1, code 2.
inline constexpr std::uint16_t kUnknownCcsidClass = 1;
inline constexpr std::uint16_t kUnknownCcsidCode = 2;

// The table's entry, or null.
const CcsidInformation* ccsidInformation(std::uint32_t ccsid);

// QTQGESP's outputs for `ccsid` in host form: count and value (u32 each), 128 element bytes and
// the 12-byte feedback, 148 bytes; the elements beyond 32 are left out, the count tells them all.
std::vector<std::uint8_t> encodingElementsAnswer(std::uint32_t ccsid);

}  // namespace merl::hostsim
