#pragma once
// The run-length coding of member records in text transfers: a byte below 0x80 stands for
// itself; 0x80 + n followed by a byte b stands for n times b (n from 0 to 127). The coder writes
// every byte of 0x80 or more as 0x81 b and runs of 2 to 127 equal bytes below 0x80 as 0x80 + k b.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace merl::hostsim {

std::vector<std::uint8_t> runLengthCode(std::span<const std::uint8_t> bytes);

// nullopt when a control byte is the last byte (nothing to repeat) or the bytes would expand to
// more than `limit`.
std::optional<std::vector<std::uint8_t>> runLengthExpand(std::span<const std::uint8_t> coded,
                                                         std::size_t limit);

}  // namespace merl::hostsim
