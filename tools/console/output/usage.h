#pragma once
// MERLSRV's usage: its command line, each command with its operands, and the options.

#include "tools/console/console_state.h"

namespace merl::console {

// Writes the usage with printLine.
void printUsage(ConsoleState& state);

}  // namespace merl::console
