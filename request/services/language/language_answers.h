#pragma once
// The decoders of the language services' answers: each reads the answer that starts at byte 10
// of a reply record (as received, header first) into the caller's record, numbers in
// workstation order and texts translated from the host CCSID through the variant's translator (the
// daemon path's variant translates texts that hold several NUL-terminated parts part by part).
//
// A decoder never reads past the reply nor writes past its record: an answer shorter than its
// record, or with a length or count beyond it, is 133 and leaves the record as it was (RSST, read
// field by field as far as its limit reaches, keeps the fields read before). A failed
// translation gives the translator's code (328 for the member text); what follows it is decoded
// all the same.

#include <cstdint>
#include <span>

#include "request/ktxcreq.h"
#include "request/streams/transport/request_framing.h"

namespace merl::request {

inline constexpr std::size_t kMemberInfoSize = 132;
inline constexpr std::size_t kShortEdoutSize = 258;
inline constexpr std::size_t kLongEdoutSize = 1106;
inline constexpr std::size_t kChkoutSize = 184;
inline constexpr std::size_t kOlderChkoutSize = 52;
inline constexpr std::size_t kDfioutAnswerSize = 8;
inline constexpr std::size_t kRecDataSize = 320;
inline constexpr std::uint16_t kRsstNoFile = 481;

std::uint16_t decodeMemberInfo(const VariantPolicy& policy, std::span<const std::uint8_t> reply,
                               XCB* xcb, MemberInfo* record);

// The long form when `longForm` (an input whose text begins with '3'), else the short one.
std::uint16_t decodeEditWord(const VariantPolicy& policy, std::span<const std::uint8_t> reply,
                             XCB* xcb, bool longForm, EDOUT* edout);

// The 184-byte answer, or the 52-byte one of an older host (`olderForm`).
std::uint16_t decodeCheckObject(const VariantPolicy& policy, std::span<const std::uint8_t> reply,
                                XCB* xcb, bool olderForm, CHKOUT* chkout);

std::uint16_t decodeDeviceFileInfo(const VariantPolicy& policy, std::span<const std::uint8_t> reply,
                                   DFIOUT* dfiout);

// Of the host's code 0: the numbers and the text, as far as the low 16 bits of `limit` reach
// (130 when they end early or cut the text, or the text does not fit RecData); of 481 with a
// limit: the message text from the start of RecData, NUL-terminated. Other codes: nothing.
std::uint16_t decodeRsst(const VariantPolicy& policy, std::span<const std::uint8_t> reply, XCB* xcb,
                         std::uint16_t hostCode, std::uint32_t limit, RecData* recData);

}  // namespace merl::request
