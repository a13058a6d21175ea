#pragma once
// The server a command works with.

#include <optional>
#include <string>

#include "tools/console/console_state.h"

namespace merl::console {

// The server named by a command's word 1. A name is used as given unless it is "*FIRST" (any
// case) or the flags hold 0x80 (REFRESH, USER): then the active host servers are listed, and
// "*FIRST" becomes the first of them while another name stays as given. With no active host
// server there is none, except with flag 0x10 (CACHE, COMMAND), which clears 0x80 and works
// with "OS600" (the shadow-file cache). nullopt: no server.
std::optional<std::string> resolveServer(const std::optional<std::string>& name,
                                         ConsoleState& state);

}  // namespace merl::console
