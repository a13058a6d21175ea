#include "tools/console/commands/exec_command.h"

#include <array>
#include <span>
#include <string_view>
#include <vector>

#include "platform/text/ascii_case.h"
#include "request/ktxcreq.h"
#include "tools/console/commands/message_lines.h"
#include "tools/console/commands/resolve_server.h"
#include "tools/console/commands/stream_records.h"

namespace merl::console {
namespace {

constexpr std::uint16_t kNoServer = 32752;
constexpr std::uint16_t kServerStartRefused = 576;
constexpr std::uint16_t kEndOfData = 260;
constexpr std::uint32_t kNoCommandWindow = 0x2000;  // EXIST, NOLOG
constexpr std::uint32_t kMessageParts = 0x70000000;
constexpr std::uint32_t kSeverity = 0x80000000;
constexpr std::uint8_t kCommandStream = 16;
constexpr std::size_t kCompileRoom = 256;

// Whether a host command is a compile that the program waits for: a command that is not
// submitted (SBM...) and asks for an events file or debug data.
bool isWaitedCompile(std::string_view command) {
  if (command.starts_with("SBM")) return false;
  for (std::string_view option : {"*EVENTF", "*SRCDBG", "*LSTDBG"})
    if (command.find(option) != std::string_view::npos) return true;
  return false;
}

// The open codes after which a command stream holds messages to read.
bool hasMessages(std::uint16_t rc) {
  return rc == 0 || rc == 576 || rc == 577 || rc == 12 || rc == 5;
}

}  // namespace

std::uint16_t execHostCommand(ConsoleState& state, const std::string& server,
                              const std::string& command) {
  state.requestFlags |= kMessageParts;
  if (command.size() >= 8 &&
      equalsIgnoringAsciiCase(std::string_view(command).substr(0, 8), "STRMERL "))
    return kServerStartRefused;

  std::uint16_t opened = 0;
  std::uint16_t rc = 0;
  if (isWaitedCompile(command)) {
    std::array<char, kCompileRoom> member{};
    std::array<char, kCompileRoom> info{};
    std::uint32_t value = 0;
    std::uint32_t indicator = 1;
    int logged = 0;
    ADECB* stream = nullptr;
    rc = opened =
        VDEBlockOpenCompile(server.c_str(), command.c_str(), member.data(), state.requestFlags,
                            &value, &indicator, &logged, info.data(), &stream);
  } else {
    std::vector<char> text(command.begin(), command.end());
    text.push_back('\0');
    ADECB* stream = nullptr;
    rc = opened = VDEOpen(server.c_str(), kCommandStream, state.requestFlags, text.data(), &stream);
    if (hasMessages(opened) && server != "LOCAL") {
      const bool withSeverity = (state.requestFlags & kSeverity) != 0;
      rc = readRecords(stream, [&](std::span<const char> record) {
        printLine(state, messageLines(record, withSeverity));
      });
    }
    if (stream != nullptr) VDEClose(stream);
  }
  if (state.logRequested && opened != 0 && opened != 12 && opened != 5)
    state.showCommandWindow = true;
  // At the end of the messages (260) the open's code stands: a command that ended with
  // messages to heed (576) failed, and the messages above say why.
  return rc == kEndOfData ? opened : rc;
}

void runExec(ConsoleState& state) {
  if (state.logRequested)
    state.requestFlags &= ~kNoCommandWindow;
  else
    state.requestFlags |= kNoCommandWindow;
  const std::optional<std::string> server = commandServer(state);
  if (!server) {
    // Logged at the end like a shutdown.
    state.shutdownSwitch = true;
    state.returnCode = kNoServer;
    state.serverName = "*FIRST";
    if (state.logRequested) state.showCommandWindow = true;
    return;
  }
  state.returnCode = execHostCommand(state, *server, state.hostCommandText);
}

}  // namespace merl::console
