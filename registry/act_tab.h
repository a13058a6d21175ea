#pragma once
// The rules of the active-server table inside the registry: name match, filling and removing
// entries. Callers hold the shared-data lock (merl::KtxcglobLock) around every call.

#include <string_view>

#include "common/active_server_table.h"
#include "platform/ktxcglob/shared_data.h"

namespace merl::registry {

// The first entry in use whose name equals `name` as a whole, apart from ASCII case; -1 when
// there is none.
int findActiveEntry(const KtxcglobData& data, std::string_view name);

// The first entry freed where it stands (owner 0, as a stop leaves it) whose name equals `name`
// apart from ASCII case, while the counter of active servers still counts such an entry (it
// exceeds the entries in use); -1 otherwise.
int findFreedEntry(const KtxcglobData& data, std::string_view name);

// Fills a free entry for a registration: name and host type cut to 8 characters and NUL-padded,
// a copy of the caller's XCB, and the keepActive of the server's stored definition when one was
// found (`definition` not null). The owner is not set.
void smsFillEntry(ActTabEntry& entry, const char* name, const char* hostType, const XCB& xcb,
                  const ServerDefinition* definition);

// Gives entry `index` back: frees it, lowers the counter (never below 0) and, while servers
// remain active, moves the entries behind it down one place up to the first two free entries in
// a row.
void smsRemoveEntry(KtxcglobData& data, int index);

// Whether a server of that name is active (takes the lock itself).
bool serverActive(std::string_view name);

}  // namespace merl::registry
