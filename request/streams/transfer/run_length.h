#pragma once
// The run-length coding of member records in text transfers (host-CCSID text):
//
//   one byte below 0x80      that byte, once
//   0x80 + n, then byte b    b repeated n times (n from 0 to 127)
//
// The coder writes every byte of 0x80 or more as the pair 0x81 b (such bytes are never run-coded)
// and runs of 2 to 127 equal bytes below 0x80 as 0x80 + k, b; a longer run goes on in a new pair.

#include <cstddef>
#include <cstdint>
#include <span>

namespace merl::request {

// The most a record of n bytes takes once coded.
constexpr std::size_t rleCompressedSize(std::size_t n) { return 2 * n; }

// Codes `source` into `target`, which has room for rleCompressedSize(source.size()) bytes; the
// number of bytes written.
std::size_t rleCompress(std::span<const std::uint8_t> source, std::span<std::uint8_t> target);

// Decodes `source` into `target`; the number of bytes written. Decoding stops where the input
// or the target ends: *whole (may be null) is false when a control byte was the last byte of
// the input, or the target could not take all the input stands for.
std::size_t rleExpand(std::span<const std::uint8_t> source, std::span<std::uint8_t> target,
                      bool* whole = nullptr);

}  // namespace merl::request
