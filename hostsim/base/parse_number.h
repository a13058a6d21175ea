#pragma once
// Reading a whole text as an unsigned number, for the simulated host's files and options.

#include <optional>
#include <string_view>

namespace merl::hostsim {

// The number written in `text` (decimal, or hexadecimal with 0x), when the whole text is that
// number and it is at most `max`; nullopt otherwise (empty, signs, trailing characters, too big).
std::optional<unsigned long> parseNumber(std::string_view text, unsigned long max);

}  // namespace merl::hostsim
