#include "tools/console/command_table.h"

#include <array>

#include "tools/console/member_transfer.h"

namespace merl::console {
namespace {

// The request library's "not available".
constexpr std::uint16_t kNotAvailable = 7;

// The server administration, host-command, list, message and library-list commands are not part
// of this program yet: they answer "not available".
void runNotAvailable(ConsoleState& state) { state.returnCode = kNotAvailable; }

constexpr Command kShutdown{"SHUTDOWN", 1, 2, runNotAvailable, "[server]", ""};
constexpr std::array<Command, 9> kCommands{{
    {"SERVER", 1, 1, runNotAvailable, "", ""},
    {"HOST", 2, 2, runNotAvailable, "server", ""},
    {"EXEC", 2, 2, runNotAvailable, "server host-command ...", ""},
    {"GET", 3, 6, runGet, "server LIB/FILE(MEMBER) [local-file | directory/]",
     "server LIB FILE [MEMBER] local-file"},
    {"LIST", 3, 6, runNotAvailable, "server object [word ...]", ""},
    {"PJMLIST", 3, 3, runNotAvailable, "server name", ""},
    {"MSG", 3, 4, runNotAvailable, "server message-id [message-file]", ""},
    {"LIBL", 1, kMaxWords, runNotAvailable, "[server]", ""},
    {"PUT", 3, 6, runPut, "server local-file [LIB/FILE(MEMBER)]",
     "server local-file LIB FILE [MEMBER]"},
}};

}  // namespace

const Command& shutdownCommand() { return kShutdown; }
std::span<const Command> otherCommands() { return kCommands; }

}  // namespace merl::console
