#pragma once
// MERLSRV's message and library-list commands:
//   MSG server message-id [message-file]  prints the text of a host message
//   LIBL [server]                         opens the library-list window; always ends with 0

#include "tools/console/console_state.h"

namespace merl::console {

void runMsg(ConsoleState& state);
void runLibl(ConsoleState& state);

}  // namespace merl::console
