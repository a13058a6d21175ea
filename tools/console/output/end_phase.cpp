#include "tools/console/output/end_phase.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "common/daemon_blocks.h"
#include "outside/KTXUTL32/ktxutl32.h"
#include "outside/ktxcbase/ktxcbase.h"
#include "platform/base/private_folder.h"
#include "registry/active_entry.h"
#include "request/ktxcreq.h"
#include "tools/console/output/message_table.h"
#include "tools/console/output/usage.h"
#include "utility/environment/util_env.h"
#include "utility/settings/merl_profile.h"

namespace merl::console {
namespace {

constexpr std::uint32_t kLogCommandLine = 16;
constexpr std::uint32_t kLogResult = 32;
constexpr int kShowCommandWindow = 1;
constexpr int kErrorLog = 1;
constexpr std::size_t kTextRoom = 256;
constexpr std::uint16_t kSetUpFailed = 5;
constexpr std::uint16_t kNotSetUp = 333;
constexpr std::uint16_t kNoCachedAnswer = 705;

// The insert of the code's message: the text it names, in double quotes; none for other codes.
// Every message with a place for a name gets one.
std::string insertOf(const ConsoleState& state) {
  auto quoted = [](std::string_view text) { return "\"" + std::string(text) + "\""; };
  switch (state.returnCode) {
    case 576:
      return quoted(state.commandEcho);
    case 21:  // the named server is not active
    case 32751:
    case 333:  // the daemon did not set the server up
      return quoted(state.serverName.value_or(""));
    case 32752:  // no active server: the one the command named, "*FIRST" included
      return quoted(state.serverName.value_or(state.words.size() > 1 ? state.words[1] : ""));
    case 258:
    case 259:
    case 384:
    case 385:
      return quoted(state.localNameText);
    case 287:  // the library of the host name
      return quoted(state.hostNameText.substr(0, state.hostNameText.find('/')));
    case 388:  // a transfer's record, or else a text of the command, was cut
      return quoted(state.hostNameText.empty() ? state.commandEcho : state.hostNameText);
    case 286:  // the member changed on the host: name it, the message has a place for it
    case 291:
    case 295:
    case 302:  // nothing matches the list's text
      return quoted(state.hostNameText);
    default:
      return {};
  }
}

// KTXERROR.LOG in MERLTMPDIR, read as every tool reads it (the settings store, the environment,
// else $MERL_HOME/tmp), so that the log lines land where the error log of the utility library
// writes them, and the folder made when it is missing; none when the setting cannot be read.
std::optional<std::filesystem::path> errorLogFile() {
  char directory[PATH_MAX];
  try {
    if (UtilGetTmpDir(directory, sizeof directory) != 0) return std::nullopt;
  } catch (const ProfileError&) {
    return std::nullopt;
  }
  // A folder that cannot be made shows in the log's open, which says where the log could not go.
  merl::makePrivateFolder(directory);
  return std::filesystem::path(directory) / "KTXERROR.LOG";
}

// The line that tells what failed: what is wrong with the command line, or the code's message.
std::optional<std::string> failureLine(const ConsoleState& state) {
  if (!state.usageError.empty()) return state.usageError;
  if (!state.failureText.empty()) return state.failureText;
  // Only the cache answers for a server that is not active: a miss names the server, which may
  // be mistyped, so that it does not pass for a cache that lacks this one answer.
  if (state.returnCode == kNoCachedAnswer && state.serverName &&
      !registry::activeEntryCopy(state.serverName->c_str()))
    return "E The host server \"" + *state.serverName +
           "\" is not active, and the shadow-file cache holds no answer of it to this request.";
  const std::optional<std::string> text = returnCodeText(state.returnCode);
  if (!text) return std::nullopt;
  return substituteInsert(*text, insertOf(state));
}

// Why the daemon could not set the server up, as the daemon put it; none when it gave no reason.
std::optional<std::string> setUpReason(const ConsoleState& state) {
  if ((state.returnCode != kNotSetUp && state.returnCode != kSetUpFailed) || !state.serverName)
    return std::nullopt;
  void* block = VDEGetNamedSharedMem(daemonblocks::setUpReasonBlockName(*state.serverName).c_str());
  if (block == nullptr) return std::nullopt;
  const auto* text = static_cast<const char*>(block);
  std::string reason(text, strnlen(text, daemonblocks::kSetUpReasonSize));
  VDEFreeNamedSharedMem(block);
  if (reason.empty()) return std::nullopt;
  return reason;
}

void reportCode(ConsoleState& state) {
  const std::optional<std::string> line = failureLine(state);
  if (!line) return;
  const std::string& message = *line;
  printLine(state, message);
  if (!state.usageError.empty()) printUsage(state);
  if (const std::optional<std::string> reason = setUpReason(state)) printLine(state, *reason);

  const std::string idLine = messageIdOf(state.returnCode) + message + "\n";
  const std::string commandLine = "===> MERLSRV " + state.commandEcho + "\n";
  const std::optional<std::filesystem::path> log = errorLogFile();
  if (!log) return;
  // The standard error stream goes to the log from here on, so that whatever else this run
  // reports lands beside its lines. A log that cannot be opened leaves the stream as it is, to
  // say where the lines could not go.
  const int fd = ::open(log->c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) {
    std::fprintf(stderr, "MERLSRV: the error log %s cannot be written: %s\n", log->c_str(),
                 std::strerror(errno));
    return;
  }
  std::fflush(stderr);
  const bool redirected = ::dup2(fd, STDERR_FILENO) == STDERR_FILENO;
  ::close(fd);
  if (!redirected) return;
  UtilLogError(commandLine.c_str(), kErrorLog);
  UtilLogError(idLine.c_str(), kErrorLog);
}

}  // namespace

std::optional<std::string> returnCodeText(std::uint16_t code) {
  char text[kTextRoom] = {};
  if (AdeRcText(code, text, sizeof text) != 0) return std::nullopt;
  return std::string(text);
}

std::string substituteInsert(std::string_view text, std::string_view insert) {
  std::string result;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 1 < text.size() && (text[i + 1] == '1' || text[i + 1] == '2')) {
      if (text[i + 1] == '1') result += insert;
      ++i;
    } else {
      result += text[i];
    }
  }
  return result;
}

int endPhase(ConsoleState& state) {
  const char* server = state.serverName ? state.serverName->c_str() : nullptr;
  if (state.logRequested && (state.commandIs("SHUTDOWN") || state.shutdownSwitch)) {
    AdeLog(server, kLogCommandLine, ("MERLSRV " + state.commandEcho).c_str());
    if (const std::optional<std::string> text = returnCodeText(state.returnCode))
      AdeLog(server, kLogResult, (messageIdOf(state.returnCode) + *text).c_str());
  }
  if (state.showCommandWindow) AdeCmdWindow(kShowCommandWindow);
  if (!state.resultLine.empty()) {
    if (state.outputFile)
      std::fprintf(state.outputFile.get(), "%s\n", state.resultLine.c_str());
    else
      std::fputs(state.resultLine.c_str(), stdout);
  }
  if (state.returnCode == 0) return 0;
  reportCode(state);
  return 1;
}

}  // namespace merl::console
