#include "tools/console/output/usage.h"

#include <string>

#include "tools/console/scan/command_table.h"

namespace merl::console {
namespace {

void printForm(ConsoleState& state, std::string_view name, std::string_view operands) {
  std::string line = "  " + std::string(name);
  if (!operands.empty()) line += " " + std::string(operands);
  printLine(state, line);
}

void printCommand(ConsoleState& state, const Command& command) {
  printForm(state, command.name, command.operands);
  if (!command.otherOperands.empty()) printForm(state, command.name, command.otherOperands);
}

}  // namespace

void printUsage(ConsoleState& state) {
  printLine(state, "Usage: MERLSRV command [operand ...] [( option ...]");
  printLine(state, "       MERLSRV -h | -? | --help | ?   (help)");
  printLine(state, "Commands:");
  printCommand(state, shutdownCommand());
  for (const Command& command : otherCommands()) printCommand(state, command);
  printLine(state, "  -s [server]  (as SHUTDOWN)");
  printLine(state, "Options after \"(\": FILE=output-file, LOG, REPLACE and the request keywords");
  printLine(state, "  (BINARY, CACHE, NOTAG, REFRESH, TYPE, ...).");
}

}  // namespace merl::console
