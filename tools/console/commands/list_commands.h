#pragma once
// The list commands of MERLSRV:
//   LIST server object [word ...]  prints a host list: members, files, or with FLDNAME(...) the
//                                  fields of a file (field_lines.h)
//   PJMLIST server name            prints a list of the host's project manager
// Both end at the end of the list with its code, 260 (exit status 1), as scripts expect.

#include "tools/console/console_state.h"

namespace merl::console {

void runList(ConsoleState& state);
void runPjmList(ConsoleState& state);

}  // namespace merl::console
