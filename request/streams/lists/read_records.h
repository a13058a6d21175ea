#pragma once
// The records of list, field-list, database-file and syntax-check streams as a read decodes
// them in the caller's buffer, where the record was read. Each decoder checks every field
// against the bytes of the record before it touches it, and writes nothing past the record
// (or, for syntax-check output, past the room it is given).
//
// Field description (the records of a list whose selection holds " FLDNAME("), at offsets
// within the record; texts from the host CCSID, u16 from big-endian to little-endian:
//
//     0  11 name                     74  5 x u16
//    11  11 name                     with open flag 0x00800000:
//    22   1 character                84  9 x u16
//    23  51 NUL-terminated text     103   4 characters
//                                   107  63 NUL-terminated text
//                                   170  73 + n characters, n the sum of the u16 at 84 and 86
//                                        with open flag 0x00400000, else 0
//
// Field-list record: three u16, then text. Database-file record: text, whole.
// Syntax-check output: an LL string.

#include <cstddef>
#include <cstdint>
#include <span>

#include "request/streams/transport/request_framing.h"

struct XCB;

namespace merl::request {

inline constexpr std::uint32_t kFieldDetails = 0x00800000;
inline constexpr std::uint32_t kFieldHeadingTexts = 0x00400000;

// Decodes a field description in place. 0; 133 when the record ends before one of its fields;
// 328 when a text cannot be translated. AdeDecodeReadRecord translates with AdeXlate,
// VDEDecodeReadRecord with VDEXlate.
std::uint16_t AdeDecodeReadRecord(std::uint32_t openFlags, std::span<std::uint8_t> record,
                                  XCB* xcb);
std::uint16_t VDEDecodeReadRecord(std::uint32_t openFlags, std::span<std::uint8_t> record,
                                  XCB* xcb);

// A field-list record in place: the three u16 made little-endian, the text from offset 6
// translated (direction by the open flags, listTextDirection); *outLength the translated length
// and 6. 0; 133 for a record shorter than 6 bytes; 328 when the text cannot be translated.
std::uint16_t decodeFieldListRecord(const VariantPolicy& policy, std::uint32_t openFlags,
                                    std::span<std::uint8_t> record, std::uint16_t* outLength,
                                    XCB* xcb);

// A database-file record translated in place, whole; *outLength its translated length. 0; 328.
std::uint16_t decodeDatabaseFileRecord(const VariantPolicy& policy, std::uint32_t openFlags,
                                       std::span<std::uint8_t> record, std::uint16_t* outLength,
                                       XCB* xcb);

// Syntax-check output: the LL string at the start of `record` translated into `target` and
// NUL-terminated; *outLength its length. `record` and `target` may overlap. 0; 133 when the
// record does not hold the string or the text and its NUL do not fit; a translation failure's
// code.
std::uint16_t decodeSyntaxRecord(const VariantPolicy& policy, std::span<const std::uint8_t> record,
                                 std::span<char> target, std::uint16_t* outLength, XCB* xcb);

}  // namespace merl::request
