#pragma once
// The numbered message of each return code that MERLSRV reports.

#include <cstdint>
#include <string>

namespace merl::console {

// The message number of the code: the first pair of the message table that holds it, else 2008.
std::uint16_t messageNumberOf(std::uint16_t code);

// The decimal digits of the value right-aligned in `width` characters, the rest filled with
// `fill`; a longer number is written whole.
std::string formatPadded(unsigned value, std::size_t width, char fill);

// The message id of the code as the error log shows it: "KTX" and the four-digit number.
std::string messageIdOf(std::uint16_t code);

}  // namespace merl::console
