#include "tools/console/resolve_server.h"

#include <array>
#include <cstring>

#include "platform/base/ascii_case.h"
#include "request/ktxcreq.h"

namespace merl::console {
namespace {

constexpr std::uint32_t kRefreshFlag = 0x80;
constexpr std::uint32_t kCacheFlag = 0x10;
constexpr std::uint32_t kHostServersOnly = 0x100;  // no "LOCAL" entry, host types holding "600"
// The "LOCAL" entry and the 20 servers of the active-server table with their host types, and
// the list's closing zero.
constexpr std::size_t kAliasListRoom = 379;

}  // namespace

std::optional<std::string> resolveServer(const std::optional<std::string>& name,
                                         ConsoleState& state) {
  const bool first = name && equalsIgnoringAsciiCase(*name, "*FIRST");
  if (!first && !(state.requestFlags & kRefreshFlag)) return name;

  std::array<char, kAliasListRoom> list{};
  if (VDEAlias(nullptr, kHostServersOnly, list.data()) == 0) {
    if (!(state.requestFlags & kCacheFlag)) return std::nullopt;
    state.requestFlags &= ~kRefreshFlag;
    return "OS600";
  }
  if (!first) return name;  // REFRESH or USER with a server named: that server
  const std::string entry(list.data(), strnlen(list.data(), list.size()));
  return entry.substr(0, entry.find(' '));
}

}  // namespace merl::console
