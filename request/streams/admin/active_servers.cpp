// The copies of the active-server table that the request functions work on, and the normalised
// form of a server argument.

#include "request/streams/admin/active_servers.h"

#include <cstring>

#include "platform/text/ascii_case.h"
#include "platform/ktxcglob/shared_data.h"
#include "registry/ktxccdlg.h"

namespace merl::request {

std::string normalisedServerName(const char* server) {
  if (server == nullptr) return {};
  std::string_view given(server);
  return upperCased(std::string(given.substr(0, given.find(' '))));
}

bool workstationServer(const char* server) {
  return server == nullptr || *server == '\0' || std::strcmp(server, "LOCAL") == 0 ||
         std::strcmp(server, "local") == 0;
}

ActTabEntry* entryOfServer(const char* server) {
  if (workstationServer(server)) return nullptr;
  const std::string wanted = normalisedServerName(server);
  ActTabEntry* table = SMSDLGactive(nullptr);
  if (table == nullptr) return nullptr;
  for (int i = 0; i < kActTabEntries; ++i)
    if (actTabEntryInUse(table[i]) && fieldText(table[i].name) == wanted) return &table[i];
  return nullptr;
}

std::optional<XCB> serverXcb(const char* server) {
  KtxcglobLock lock;
  const ActTabEntry* entry = lock.held() ? entryOfServer(server) : nullptr;
  return entry ? std::optional<XCB>(entry->xcb) : std::nullopt;
}

ActiveServers activeServers() {
  ActiveServers result;
  KtxcglobLock lock;
  if (!lock.held()) return result;
  const ActTabEntry* table = SMSDLGactive(nullptr);
  if (table == nullptr) return result;
  result.anyActive = true;
  for (int i = 0; i < kActTabEntries; ++i)
    if (actTabEntryInUse(table[i])) result.entries.push_back(table[i]);
  return result;
}

}  // namespace merl::request
