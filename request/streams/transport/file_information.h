#pragma once
// The decoder of the file-information answer that member opens, member and file lists and the
// file-information request carry. A 32-bit selector says which items are present; they follow
// one another in this order, each only when its bit is set (host texts, big-endian numbers):
//
//   0x00100000 name      a byte (skipped), the name as LL string, the part name as LL string
//   0x80000000 changed   u16 year, month, day, hour, minute, second, one byte more
//   0x40000000 number    u32 (block size)
//   0x20000000 number    u32 (record length)
//   0x10000000 flag      one byte: nonzero a fixed record length
//   0x08000000 type      LL string
//   0x04000000 text      LL string
//   0x02000000 text      u16 length and at most 50 bytes of text
//   0x00800000 block     60 bytes: u16 at 2, 50 characters of text at 10 (only without 0x04000000
//                        and 0x02000000)
//   0x00020000 file text LL string
//   0x01000000           one raw byte after the items
//
// Delivered, in text mode, each item followed by a blank: the name, the change as
// "YYYY/MM/DD hh:mm:ss" (years before 1939 are of the next century), each number as 6
// right-aligned digits, 'F' or 'V' for the flag, the texts, the block with its u16 made
// little-endian and its text translated. In binary mode (selector bit 0x08) texts end with NUL
// instead, the change is its 8 bytes with the year little-endian, numbers are 4 bytes
// little-endian and the flag has no separator. The output is NUL-terminated; the raw byte of
// 0x01000000 follows that NUL and is not counted.

#include <cstddef>
#include <cstdint>
#include <span>

struct ADECB;
struct XCB;

namespace merl::request {

inline constexpr std::uint32_t kInfoName = 0x00100000;
inline constexpr std::uint32_t kInfoChanged = 0x80000000;
inline constexpr std::uint32_t kInfoBlockSize = 0x40000000;
inline constexpr std::uint32_t kInfoRecordLength = 0x20000000;
inline constexpr std::uint32_t kInfoFixedLength = 0x10000000;
inline constexpr std::uint32_t kInfoType = 0x08000000;
inline constexpr std::uint32_t kInfoText = 0x04000000;
inline constexpr std::uint32_t kInfoCountedText = 0x02000000;
inline constexpr std::uint32_t kInfoTextBlock = 0x00800000;
inline constexpr std::uint32_t kInfoFileText = 0x00020000;
inline constexpr std::uint32_t kInfoTrailingByte = 0x01000000;
inline constexpr std::uint32_t kInfoBinary = 0x00000008;
// A selector without any of these bits decodes nothing.
inline constexpr std::uint32_t kInfoItems = 0xFFFF0000;

// Decodes the answer in `source` (exactly the bytes received from the items on) into `target`,
// translating texts from the CCSID of `xcb` (classic path: AdeXlate).
//
// With `wantPartName` the name item carries a part name, stored NUL-terminated in the ADECB's
// partName when `adecb` is given and dropped otherwise. When `adecb` has its type filter on, a
// type that matches none of its patterns ends the decoding with 309.
//
// 0 with *outLength the length delivered (without the NUL); for a selector without items
// nothing is written to the target and *outLength is 0. 130 when an item, with its separator
// and the NUL (and the raw byte) after it, does not fit the target; 133 when the answer ends
// before an item does, or a part name does not fit its field; 328 when a text cannot be
// translated. After a failure the target holds what was written before it and *outLength is
// not set. Nothing is written past the target, and never more than 65,535 bytes and the NUL.
std::uint16_t AdeDecodeFileInfo(std::uint32_t selector, std::span<const std::uint8_t> source,
                                std::span<char> target, std::uint16_t* outLength, XCB* xcb,
                                ADECB* adecb, bool wantPartName);

// The same on the daemon path (VDEXlate, the run-time library's byte swaps).
std::uint16_t VDEDecodeFileInfo(std::uint32_t selector, std::span<const std::uint8_t> source,
                                std::span<char> target, std::uint16_t* outLength, XCB* xcb,
                                ADECB* adecb, bool wantPartName);

}  // namespace merl::request
