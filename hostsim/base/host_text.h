#pragma once
// Text of the simulated host: conversion between UTF-8 (how the host model keeps its texts) and
// the CCSIDs that the host's jobs and clients use, through iconv. Single-byte CCSIDs are served,
// and one mixed CCSID (5035) for the single-byte texts of its jobs; every function is safe to
// call from several threads at once.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace merl::hostsim {

// The CCSID that means "no conversion"; the host reads such text as its system CCSID.
inline constexpr std::uint32_t kCcsidHex = 65535;

// The iconv name of a CCSID this host can convert, or nullptr.
const char* iconvNameOf(std::uint32_t ccsid);

// Whether a CCSID is an EBCDIC one (its blank is 0x40 and its substitute character 0x3F).
bool isEbcdic(std::uint32_t ccsid);

// The blank of a CCSID: 0x40 for EBCDIC, 0x20 otherwise.
std::uint8_t blankOf(std::uint32_t ccsid);

// Converts host bytes to UTF-8; a byte that has no character becomes '?'. Throws
// std::invalid_argument for a CCSID this host does not serve.
std::string toUtf8(std::span<const std::uint8_t> bytes, std::uint32_t ccsid);

// Converts UTF-8 to host bytes; a character that the CCSID lacks becomes its substitute
// character. Throws std::invalid_argument for a CCSID this host does not serve.
std::vector<std::uint8_t> fromUtf8(std::string_view text, std::uint32_t ccsid);

// Host form of a fixed-width field: converted, then blank-padded or cut to `width`.
std::vector<std::uint8_t> fixedField(std::string_view text, std::size_t width, std::uint32_t ccsid);

// Text of a fixed-width host field: converted, trailing blanks removed.
std::string fieldText(std::span<const std::uint8_t> bytes, std::uint32_t ccsid);

// Converts each of the 256 given bytes from `source` to `target`, byte by byte; a byte with no
// counterpart becomes the target's substitute character. nullopt when either CCSID is not served.
std::optional<std::array<std::uint8_t, 256>> conversionTable(
    std::uint32_t source, std::uint32_t target, std::span<const std::uint8_t, 256> bytes);

}  // namespace merl::hostsim
