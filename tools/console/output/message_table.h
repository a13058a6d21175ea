#pragma once
// The numbered message of each return code that MERLSRV reports, as the error log shows it.

#include <cstdint>
#include <string>

namespace merl::console {

// The decimal digits of the value right-aligned in `width` characters, the rest filled with
// `fill`; a longer number is written whole.
std::string formatPadded(unsigned value, std::size_t width, char fill);

// The message id of the code as the error log shows it: "KTX" and the four-digit number of its
// message (common/return_code_messages.h).
std::string messageIdOf(std::uint16_t code);

}  // namespace merl::console
