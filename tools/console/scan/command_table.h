#pragma once
// MERLSRV's commands: their words, what runs them, and the operands the usage shows.

#include <cstddef>
#include <span>
#include <string_view>

#include "tools/console/console_state.h"

namespace merl::console {

struct Command {
  std::string_view name;
  std::size_t minWords;  // the command word included
  std::size_t maxWords;
  void (*run)(ConsoleState&);
  std::string_view operands;       // as the usage shows them
  std::string_view otherOperands;  // a second form, or empty
};

// SHUTDOWN, which the S switch also selects.
const Command& shutdownCommand();
// The other commands, in the order the command word is compared with them.
std::span<const Command> otherCommands();

}  // namespace merl::console
