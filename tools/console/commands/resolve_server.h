#pragma once
// The server a command works with.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tools/console/console_state.h"

namespace merl::console {

// The server named by a command's word 1. A name is used as given unless it is "*FIRST" (any
// case) or the flags hold 0x80 (REFRESH, USER): then the active host servers are listed, and
// "*FIRST" becomes the first of them while another name stays as given. With no active host
// server there is none, except with flag 0x10 (CACHE, COMMAND), which clears 0x80 and leaves the
// answer to the shadow-file cache: for the server named, or for "*FIRST" (or no name) "OS600",
// whose answers are any server's. nullopt: no server.
std::optional<std::string> resolveServer(const std::optional<std::string>& name,
                                         ConsoleState& state);

// Word 1 of the command (none when the command has no word 1) resolved and upper-cased.
std::optional<std::string> resolveWordOne(ConsoleState& state);

// The server a host request of the command goes to: word 1 resolved and upper-cased, also kept
// as the state's server name. The workstation daemon, which carries the requests to the host, is
// started first when none runs; when it cannot be, there is no server (unless word 1 names the
// workstation, "LOCAL"), and the state's failure text says why.
std::optional<std::string> commandServer(ConsoleState& state);

// The entries of the alias list VDEAlias gives for the flags, as they stand (the alias padded to
// 8 characters, with the host type when the flags ask for it).
std::vector<std::string> aliasEntries(std::uint32_t flags);

}  // namespace merl::console
