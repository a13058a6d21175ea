#include "tools/console/commands/server_commands.h"

#include <cstring>
#include <optional>
#include <string>

#include "common/active_server_table.h"
#include "platform/ktxcglob/shared_data.h"
#include "registry/ktxccdlg.h"
#include "request/ktxcreq.h"
#include "tools/console/commands/resolve_server.h"

namespace merl::console {
namespace {

constexpr std::uint16_t kNoServer = 32752;
constexpr std::uint32_t kShutDown = 1;

constexpr std::array<std::string_view, 11> kReleases{"V2R2M0", "V2R3M0", "V1R2M0", "V3R1M0",
                                                     "V3R6M0", "V3R2M0", "V3R7M0", "V4R1M0",
                                                     "V4R2M0", "V4R3M0", "V4R4M0"};

// What HOST shows of an active server, copied out of the shared table under its lock.
struct HostLine {
  std::string alias;
  std::uint8_t hostClass = 0;
  std::string user;
};

// The entry of the named server, or without a name the table's first entry while any server is
// active (as SMSDLGactive answers); none when there is no such entry.
std::optional<HostLine> hostLineOf(const std::optional<std::string>& server) {
  KtxcglobLock lock;
  if (!lock.held()) return std::nullopt;
  const ActTabEntry* entry = SMSDLGactive(server ? server->c_str() : nullptr);
  if (entry == nullptr) return std::nullopt;
  // The names need not end with a zero byte: each copy is bounded by its field.
  return HostLine{std::string(entry->name, strnlen(entry->name, sizeof entry->name)),
                  entry->xcb.hostClass,
                  std::string(entry->xcb.hostSerial,
                              strnlen(entry->xcb.hostSerial, sizeof entry->xcb.hostSerial))};
}

}  // namespace

std::string_view releaseOfHostClass(std::uint8_t hostClass) {
  return hostClass < kReleases.size() ? kReleases[hostClass] : "V?R?M?";
}

void runShutdown(ConsoleState& state) {
  const std::optional<std::string> server = resolveWordOne(state);
  if (server) {
    state.returnCode = VDEShutdown(server->c_str(), kShutDown);
    state.serverName = *server;
  } else {
    // Every active connection to a host; named after what was asked for.
    state.returnCode = VDEShutdown(nullptr, kShutDown);
    state.serverName = state.words.size() > 1 && state.words[1] == "*FIRST" ? "*FIRST" : "*ALL";
  }
  if (state.returnCode != 0 && state.logRequested) state.showCommandWindow = true;
}

void runServer(ConsoleState& state) {
  const std::vector<std::string> entries = aliasEntries(state.requestFlags);
  for (std::size_t i = 0; i < entries.size(); ++i) {
    // The workstation's own entry is not a server to list; without it (flag 0x100) the first
    // entry is a host server like the others.
    if (i == 0 && entries[i].substr(0, entries[i].find(' ')) == "LOCAL") continue;
    printLine(state, entries[i]);
  }
}

void runHost(ConsoleState& state) {
  const std::optional<HostLine> line = hostLineOf(resolveWordOne(state));
  if (!line) {
    state.returnCode = kNoServer;
    return;
  }
  state.resultLine = line->alias + " " + std::string(releaseOfHostClass(line->hostClass)) + " " +
                     line->user + "\n";
}

}  // namespace merl::console
