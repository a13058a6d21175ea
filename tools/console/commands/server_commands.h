#pragma once
// The server administration commands of MERLSRV:
//   SHUTDOWN [server]   ends the connection of one host server, of the first active one
//                       ("*FIRST"), or of every active one
//   SERVER              prints the active server aliases, one a line
//   HOST server         prints the server's alias, the release of its host class and its host
//                       user, as the result line

#include <array>
#include <cstdint>
#include <string_view>

#include "tools/console/console_state.h"

namespace merl::console {

void runShutdown(ConsoleState& state);
void runServer(ConsoleState& state);
void runHost(ConsoleState& state);

// The release text of a host class: 11 of them, "V?R?M?" for a class beyond them.
std::string_view releaseOfHostClass(std::uint8_t hostClass);

}  // namespace merl::console
