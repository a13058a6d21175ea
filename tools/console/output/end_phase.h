#pragma once
// The end of every MERLSRV run after the scan: the LOG lines of a shutdown, the command window,
// the result line, and the report of a failure.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "tools/console/console_state.h"

namespace merl::console {

// Runs the end phase; the exit status (0 when the code is 0, else 1).
int endPhase(ConsoleState& state);

// The text of the code's message (at most 255 characters), or nullopt when none can be had.
std::optional<std::string> returnCodeText(std::uint16_t code);

// The text with every "%1" replaced by the insert and every "%2" removed, in one pass (an insert
// holding "%1" or "%2" stays as it is).
std::string substituteInsert(std::string_view text, std::string_view insert);

}  // namespace merl::console
