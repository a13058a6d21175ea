#pragma once
// The member transfer commands of MERLSRV:
//   GET server host [local]   a host member into a local file, which records where it came from
//   PUT server local [host]   a local file back into its member; when the file still carries the
//                             member's stamp, the host refuses the upload (286) if the member
//                             changed since it was fetched, unless REPLACE was given
// The host text is one word (LIB/FILE(MBR)), or two or three words joined by blanks (the third
// defaults to "A").

#include "tools/console/console_state.h"

namespace merl::console {

void runGet(ConsoleState& state);
void runPut(ConsoleState& state);

}  // namespace merl::console
