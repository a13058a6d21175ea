#pragma once
// EXEC server host-command: runs a host command on the server and prints its messages; a
// compile that the program waits for prints nothing.

#include <cstdint>
#include <string>

#include "tools/console/console_state.h"

namespace merl::console {

void runExec(ConsoleState& state);

// Runs the host command (its words each followed by a blank) on the server; its code: after the
// last message (260) the code of the open, so that a command that ended with messages to heed
// (576) fails. Refuses the start of a host server job (STRMERL) with 576.
std::uint16_t execHostCommand(ConsoleState& state, const std::string& server,
                              const std::string& command);

}  // namespace merl::console
