#pragma once
// The active-server table as the request functions read it: the normalised form of a server
// argument, and copies of the table's entries taken under its lock, so that no pointer into the
// table is held across a call that can move its entries.

#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/active_server_table.h"

namespace merl::request {

// The argument cut at its first blank and upper-cased; empty for null.
std::string normalisedServerName(const char* server);

// Whether the argument means the workstation: null, empty, "LOCAL" or "local" as given.
bool workstationServer(const char* server);

// The entries in use, in table order. `anyActive` is false while no server is active at all.
struct ActiveServers {
  bool anyActive = false;
  std::vector<ActTabEntry> entries;
};
ActiveServers activeServers();

// The entry in use of `server` (normalised), or null; for use under the table's lock.
ActTabEntry* entryOfServer(const char* server);

// A copy of the connection record of `server` (normalised), taken under the table's lock; none for
// the workstation or a server that is not active.
std::optional<XCB> serverXcb(const char* server);

// A field's text: up to its first NUL, never past its end.
template <std::size_t N>
std::string_view fieldText(const char (&field)[N]) {
  return {field, ::strnlen(field, N)};
}

}  // namespace merl::request
