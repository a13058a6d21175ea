#include "tools/console/scan/command_table.h"

#include <array>

#include "tools/console/commands/exec_command.h"
#include "tools/console/commands/list_commands.h"
#include "tools/console/transfer/member_transfer.h"
#include "tools/console/commands/message_command.h"
#include "tools/console/commands/server_commands.h"

namespace merl::console {
namespace {

constexpr Command kShutdown{"SHUTDOWN", 1, 2, runShutdown, "[server]", ""};
constexpr std::array<Command, 9> kCommands{{
    {"SERVER", 1, 1, runServer, "", ""},
    {"HOST", 2, 2, runHost, "server", ""},
    {"EXEC", 2, 2, runExec, "server host-command ...", ""},
    {"GET", 3, 6, runGet, "server LIB/FILE(MEMBER) [local-file | directory/]",
     "server LIB FILE [MEMBER] local-file"},
    {"LIST", 3, 6, runList, "server LIB/FILE[(MEMBER)] [parameter ...]", ""},
    {"PJMLIST", 3, 3, runPjmList, "server name", ""},
    {"MSG", 3, 4, runMsg, "server message-id [message-file]", ""},
    {"LIBL", 1, kMaxWords, runLibl, "[server]", ""},
    {"PUT", 3, 6, runPut, "server local-file [LIB/FILE(MEMBER)]",
     "server local-file LIB FILE [MEMBER]"},
}};

}  // namespace

const Command& shutdownCommand() { return kShutdown; }
std::span<const Command> otherCommands() { return kCommands; }

}  // namespace merl::console
