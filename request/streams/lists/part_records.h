#pragma once
// The part records of project-manager list streams (opcode 21) and their decoder, which the reads
// call through the stream hooks' decodePartRecord and vdeDecodePartRecord.
//
// A record holds one field for each bit, from bit 31 down to bit 13, that is set in the stream's
// field mask, in that order: a u16 big-endian length and that many bytes of text in the host
// CCSID. Decoded, each field is translated and followed by one separator (NUL when the open
// flags have 0x08, else a blank), and one more NUL ends the record: blank separators end in a
// blank and a NUL, NUL separators in two NULs. The decoded length counts every byte written, the
// final NUL included.

#include <cstdint>
#include <span>

struct XCB;

namespace merl::request {

inline constexpr std::uint32_t kPartFieldsSeparatedByNul = 0x08;
// A mask without any of these bits decodes nothing.
inline constexpr std::uint32_t kPartRecordBits = 0xFFFFFF20;
inline constexpr int kPartFieldCount = 19;

// The bit of field i (0: bit 31, 18: bit 13).
constexpr std::uint32_t partFieldBit(int i) { return 0x80000000u >> i; }

// Decodes `record` (the bytes read) into `buffer` (room `size`), translating texts from the
// CCSID of `xcb` (classic: AdeXlate). 0 with *length the decoded length; for a mask without any
// of kPartRecordBits 0 with nothing written and *length untouched. 130 when a field, its separator
// and the final NUL do not fit the room; 133 when the record ends before a field its mask
// announces does (or a field's length runs past the record), or `buffer` or `length` is null; a
// translation failure's code. Nothing is written past the room; after a failure *length is not
// set.
std::uint16_t AdeDecodePartRecord(std::uint32_t openFlags, std::uint32_t mask,
                                  std::span<const std::uint8_t> record, char* buffer,
                                  std::uint16_t size, std::uint16_t* length, XCB* xcb);
// The same on the daemon path (VDEXlate, the run-time library's byte swaps).
std::uint16_t VDEDecodePartRecord(std::uint32_t openFlags, std::uint32_t mask,
                                  std::span<const std::uint8_t> record, char* buffer,
                                  std::uint16_t size, std::uint16_t* length, XCB* xcb);

}  // namespace merl::request
