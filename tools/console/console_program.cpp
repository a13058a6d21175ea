#include "tools/console/console_program.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <string_view>

#include "platform/named/named_object_dir.h"
#include "tools/console/console_state.h"
#include "tools/console/output/end_phase.h"
#include "tools/console/output/usage.h"
#include "tools/console/scan/command_scan.h"
#include "tools/console/scan/command_table.h"
#include "utility/environment/util_process.h"

namespace merl::console {
namespace {

constexpr std::uint16_t kUnknownWord = 129;
constexpr std::uint16_t kWrongWordCount = 132;

// The operands a command takes, as a count: "none", "exactly 1", "2 to 5", "any number".
std::string operandRange(const Command& command) {
  const std::size_t least = command.minWords - 1;
  const std::size_t most = command.maxWords - 1;
  if (most == 0) return "none";
  if (least == most) return "exactly " + std::to_string(least);
  if (command.maxWords == kMaxWords) return std::to_string(least) + " or more";
  return std::to_string(least) + " to " + std::to_string(most);
}

void dispatch(ConsoleState& state) {
  const Command* command = nullptr;
  if (state.shutdownSwitch || state.commandIs(shutdownCommand().name)) {
    command = &shutdownCommand();
  } else {
    const auto found = std::ranges::find_if(
        otherCommands(), [&](const Command& candidate) { return state.commandIs(candidate.name); });
    if (found != otherCommands().end()) command = &*found;
  }
  if (command == nullptr) {
    state.returnCode = kUnknownWord;
    state.usageError = "MERLSRV: unknown command \"" + std::string(state.commandWord()) + "\"";
    return;
  }
  const std::size_t count = state.words.size();
  if (count < command->minWords || count > command->maxWords) {
    state.returnCode = kWrongWordCount;
    // A refused shutdown still shows the command window when LOG asks for it.
    if (command == &shutdownCommand() && state.logRequested) state.showCommandWindow = true;
    state.usageError = "MERLSRV: too " + std::string(count < command->minWords ? "few" : "many") +
                       " operands for " + std::string(command->name) + ": " +
                       std::to_string(count - 1) + " given, " + operandRange(*command) + " wanted";
    return;
  }
  command->run(state);
}

// The help viewer with the program's help file, started without waiting for it; without a
// viewer the usage stands in for it.
void showHelp(ConsoleState& state) {
  if (UtilStartProcess("DOCVU", "KTXGS600 MERLSRV") != 0) printUsage(state);
}

// Every command meets the daemon and the servers through named objects. A folder of them that
// others may reach is never used: the run stops with the reason on standard error.
bool objectDirectoryUsable() {
  try {
    named::requireObjectDirectory();
    return true;
  } catch (const named::ObjectDirectoryError& e) {
    std::fprintf(stderr, "MERLSRV: %s\n", e.what());
    return false;
  }
}

}  // namespace

int runConsole(const std::vector<std::string>& arguments) {
  ConsoleState state;
  scanCommandLine(arguments, state);
  const bool nothingToRun =
      !state.shutdownSwitch && state.words.empty() && !state.tooManyWords && !state.badSwitch;
  if (state.helpRequested || nothingToRun) {
    showHelp(state);
    return 0;
  }
  if (state.tooManyWords)
    state.returnCode = kWrongWordCount;
  else if (state.badSwitch)
    state.returnCode = kUnknownWord;
  else if (!objectDirectoryUsable())
    return 1;
  else
    dispatch(state);
  return endPhase(state);
}

}  // namespace merl::console
