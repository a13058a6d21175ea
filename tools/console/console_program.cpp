#include "tools/console/console_program.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "tools/console/command_scan.h"
#include "tools/console/console_state.h"
#include "tools/console/end_phase.h"
#include "tools/console/member_transfer.h"
#include "utility/util_process.h"

namespace merl::console {
namespace {

constexpr std::uint16_t kUnknownWord = 129;
constexpr std::uint16_t kWrongWordCount = 132;
// The request library's "not available".
constexpr std::uint16_t kNotAvailable = 7;

// The server administration, host-command, list, message and library-list commands are not part
// of this program yet: they answer "not available".
void runNotAvailable(ConsoleState& state) { state.returnCode = kNotAvailable; }

struct Command {
  std::string_view name;
  std::size_t minWords;  // the command word included
  std::size_t maxWords;
  void (*run)(ConsoleState&);
};

constexpr Command kShutdown{"SHUTDOWN", 1, 2, runNotAvailable};
// In the order the command word is compared with them.
constexpr std::array<Command, 9> kCommands{{
    {"SERVER", 1, 1, runNotAvailable},
    {"HOST", 2, 2, runNotAvailable},
    {"EXEC", 2, 2, runNotAvailable},
    {"GET", 3, 6, runGet},
    {"LIST", 3, 6, runNotAvailable},
    {"PJMLIST", 3, 3, runNotAvailable},
    {"MSG", 3, 4, runNotAvailable},
    {"LIBL", 1, kMaxWords, runNotAvailable},
    {"PUT", 3, 6, runPut},
}};

void dispatch(ConsoleState& state) {
  const Command* command = nullptr;
  if (state.shutdownSwitch || state.commandIs(kShutdown.name)) {
    command = &kShutdown;
  } else {
    const auto found = std::ranges::find_if(
        kCommands, [&](const Command& candidate) { return state.commandIs(candidate.name); });
    if (found != kCommands.end()) command = &*found;
  }
  if (command == nullptr) {
    state.returnCode = kUnknownWord;
    return;
  }
  const std::size_t count = state.words.size();
  if (count < command->minWords || count > command->maxWords) {
    state.returnCode = kWrongWordCount;
    return;
  }
  command->run(state);
}

// The help viewer with the program's help file, started without waiting for it.
void showHelp() { (void)UtilStartProcess("DOCVU", "KTXGS600 MERLSRV"); }

}  // namespace

int runConsole(const std::vector<std::string>& arguments) {
  ConsoleState state;
  scanCommandLine(arguments, state);
  const bool nothingToRun =
      !state.shutdownSwitch && state.words.empty() && !state.tooManyWords && !state.badSwitch;
  if (state.helpRequested || nothingToRun) {
    showHelp();
    return 0;
  }
  if (state.tooManyWords)
    state.returnCode = kWrongWordCount;
  else if (state.badSwitch)
    state.returnCode = kUnknownWord;
  else
    dispatch(state);
  return endPhase(state);
}

}  // namespace merl::console
