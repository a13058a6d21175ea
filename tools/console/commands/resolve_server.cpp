#include "tools/console/commands/resolve_server.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include "platform/text/ascii_case.h"
#include "request/ktxcreq.h"

namespace merl::console {
namespace {

constexpr std::uint32_t kRefreshFlag = 0x80;
constexpr std::uint32_t kCacheFlag = 0x10;
constexpr std::uint32_t kHostServersOnly = 0x100;  // no "LOCAL" entry, host types holding "600"
// The "LOCAL" entry and the 20 servers of the active-server table with their host types, and
// the list's closing zero.
constexpr std::size_t kAliasListRoom = 379;

// Starts the workstation daemon when none runs, and says so on the standard output (also with
// FILE=: it is not the command's output). The daemon runs on after this program. Why it could not
// be started, when it could not.
std::optional<std::string> startDaemon() {
  if (VDEDaemonProcessId() != 0) return std::nullopt;
  if (VDEInit(nullptr, 0) != 0) {
    std::string reason(VDEDaemonStartFailure(nullptr, 0) + 1, '\0');
    reason.resize(VDEDaemonStartFailure(reason.data(), static_cast<std::uint32_t>(reason.size())));
    return reason;
  }
  if (const std::uint32_t pid = VDEDaemonProcessId(); pid != 0)
    std::printf("started the workstation daemon, pid %u\n", pid);
  return std::nullopt;
}

}  // namespace

std::vector<std::string> aliasEntries(std::uint32_t flags) {
  std::array<char, kAliasListRoom> list{};
  const std::uint16_t count = VDEAlias(nullptr, flags, list.data());
  std::vector<std::string> entries;
  std::size_t at = 0;
  while (entries.size() < count && at < list.size()) {
    const std::size_t length = strnlen(list.data() + at, list.size() - at);
    entries.emplace_back(list.data() + at, length);
    at += length + 1;
  }
  return entries;
}

std::optional<std::string> resolveWordOne(ConsoleState& state) {
  std::optional<std::string> server =
      resolveServer(state.words.size() > 1 ? std::optional(state.words[1]) : std::nullopt, state);
  if (server) *server = upperCased(*server);
  return server;
}

std::optional<std::string> commandServer(ConsoleState& state) {
  // Only the workstation's own server does without the daemon.
  const std::optional<std::string> daemonFailure = startDaemon();
  if (daemonFailure &&
      !(state.words.size() > 1 && equalsIgnoringAsciiCase(state.words[1], "LOCAL"))) {
    state.failureText = "E " + *daemonFailure;
    return std::nullopt;
  }
  std::optional<std::string> server = resolveWordOne(state);
  if (server) state.serverName = *server;
  return server;
}

std::optional<std::string> resolveServer(const std::optional<std::string>& name,
                                         ConsoleState& state) {
  const bool first = name && equalsIgnoringAsciiCase(*name, "*FIRST");
  if (!first && !(state.requestFlags & kRefreshFlag)) return name;

  const std::vector<std::string> entries = aliasEntries(kHostServersOnly);
  if (entries.empty()) {
    if (!(state.requestFlags & kCacheFlag)) return std::nullopt;
    // No host can be asked: the cache answers, for a server named with its own answers only.
    state.requestFlags &= ~kRefreshFlag;
    return first || !name ? std::string("OS600") : *name;
  }
  if (!first) return name;  // REFRESH or USER with a server named: that server
  return entries.front().substr(0, entries.front().find(' '));
}

}  // namespace merl::console
