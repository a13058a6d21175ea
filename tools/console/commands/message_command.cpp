#include "tools/console/commands/message_command.h"

#include <cstring>
#include <string_view>
#include <vector>

#include "platform/text/ascii_case.h"
#include "request/ktxcreq.h"
#include "tools/console/commands/resolve_server.h"
#include "tools/console/commands/stream_records.h"

namespace merl::console {
namespace {

constexpr std::uint16_t kNoServer = 32752;
constexpr std::uint16_t kFileNotFound = 291;
constexpr std::uint16_t kMessageNotFound = 295;
constexpr std::uint32_t kMessageOptions = 0x40000040;  // the second text; text mode

}  // namespace

void runMsg(ConsoleState& state) {
  // The message's key: its identifier, and the message file when one is named.
  std::string key = state.words[2];
  if (state.words.size() > 3) key += " " + state.words[3];
  key = upperCased(key);
  state.words[1] = upperCased(state.words[1]);
  state.requestFlags |= kMessageOptions;
  const std::optional<std::string> server = commandServer(state);
  if (!server) {
    state.returnCode = kNoServer;
    return;
  }
  // The daemon answers for a server it serves itself, the host job for any other.
  std::vector<char> text(kRecordRoom);
  state.returnCode = VDEMsgText(server->c_str(), key.c_str(), state.requestFlags,
                                text.data(), kRecordRoom);
  if (state.returnCode == 0)
    printLine(state, std::string_view(text.data(), strnlen(text.data(), text.size())));
  state.hostNameText = key;
  // The host answers a missing message file or message as it answers a missing file or member:
  // the line says which message, and which file, the host did not have.
  const bool fileNamed = state.words.size() > 3;
  const std::string file = fileNamed ? "\"" + upperCased(state.words[3]) + "\"" : "";
  if (state.returnCode == kMessageNotFound)
    state.failureText =
        "E The message \"" + upperCased(state.words[2]) + "\" was not found in " +
        (fileNamed ? "the message file " + file : "the host's default message file") + ".";
  else if (state.returnCode == kFileNotFound)
    state.failureText = fileNamed ? "E The message file " + file + " was not found on the host."
                                  : "E The host's default message file was not found.";
}

void runLibl(ConsoleState& state) {
  VDELibl(state.words.size() > 1 ? state.words[1].c_str() : nullptr, nullptr);
  state.returnCode = 0;
}

}  // namespace merl::console
