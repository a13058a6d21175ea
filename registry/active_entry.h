#pragma once
// Reading and writing entries of the active-server table under its lock.
//
// Other processes and threads change the table at any time, and a removal moves the entries
// behind the removed one down a place: an entry is read and written only inside these calls, and
// no pointer into the table is kept past them. The table's lock is recursive, so `fn` may call
// the registry's functions; it must not wait on other processes.

#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "common/active_server_table.h"
#include "platform/ktxcglob/ipc_channel.h"
#include "platform/ktxcglob/shared_data.h"
#include "registry/ktxccdlg.h"

namespace merl::registry {

// Whether a look at the table raises its generation. The generation tells the request library
// that what it keeps of an entry (whether it is active, daemon-served and set up) may have
// changed: a read, or a change of a request's marks alone (aliasThread, workerBusy, busy,
// busyHolder, failedRequester, putActive), keeps it, or every piece of a stream would make the
// library look again.
enum class Generation { kRaised, kKept };

// Runs fn(ActTabEntry&) on the entry in use of server `name` (any case) while the table's lock is
// held, and raises the table's generation after it unless told it is kept. False, and fn not
// run, for a null name, a server that is not active, or a table that cannot be had.
template <typename Fn>
bool withActiveEntry(const char* name, Fn&& fn, Generation generation = Generation::kRaised) {
  if (name == nullptr) return false;
  KtxcglobLock lock;
  if (!lock.held()) return false;
  ActTabEntry* entry = SMSDLGactive(name);
  if (entry == nullptr) return false;
  std::forward<Fn>(fn)(*entry);
  if (generation == Generation::kRaised) markActTabChanged(*ktxcglobData());
  return true;
}

// Runs fn(std::span<ActTabEntry, kActTabEntries>) on the whole table while its lock is held, and
// raises the table's generation after it unless told it is kept. False, and fn not run, while no
// server is active or when the table cannot be had.
template <typename Fn>
bool withActiveTable(Fn&& fn, Generation generation = Generation::kRaised) {
  KtxcglobLock lock;
  if (!lock.held()) return false;
  ActTabEntry* table = SMSDLGactive(nullptr);
  if (table == nullptr) return false;
  std::forward<Fn>(fn)(std::span<ActTabEntry, kActTabEntries>(table, kActTabEntries));
  if (generation == Generation::kRaised) markActTabChanged(*ktxcglobData());
  return true;
}

// A copy of the entry in use of server `name`, taken under the lock; none when it is not active.
// A read: the table's generation stays.
inline std::optional<ActTabEntry> activeEntryCopy(const char* name) {
  if (name == nullptr) return std::nullopt;
  KtxcglobLock lock;
  if (!lock.held()) return std::nullopt;
  const ActTabEntry* entry = SMSDLGactive(name);
  return entry ? std::optional<ActTabEntry>(*entry) : std::nullopt;
}

// A copy of the connection record of the server that `channel` connects to, taken under the lock;
// none for a null channel or a server that is not active.
inline std::optional<XCB> activeXcbCopy(const IpcChannel* channel) {
  if (channel == nullptr) return std::nullopt;
  const std::string name(ipcChannelName(channel));
  const std::optional<ActTabEntry> entry = activeEntryCopy(name.c_str());
  return entry ? std::optional<XCB>(entry->xcb) : std::nullopt;
}

// Copies of the entries in use, in table order, taken under the lock; none while no server is
// active. A read: the table's generation stays.
inline std::vector<ActTabEntry> activeEntriesCopy() {
  std::vector<ActTabEntry> entries;
  KtxcglobLock lock;
  if (!lock.held()) return entries;
  const ActTabEntry* table = SMSDLGactive(nullptr);
  if (table == nullptr) return entries;
  for (int i = 0; i < kActTabEntries; ++i)
    if (actTabEntryInUse(table[i])) entries.push_back(table[i]);
  return entries;
}

}  // namespace merl::registry
