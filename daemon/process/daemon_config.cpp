#include "daemon/process/daemon_config.h"

#include <cstring>
#include <mutex>

#include "daemon/diagnostics/trace.h"
#include "daemon/tcp/host_table.h"

TcpDaemonConfig tcpDaemonConfig;

namespace {

// Guards tcpDaemonConfig.serverNames. Never destroyed: host-server threads may still use the
// list while the process ends.
std::mutex& serverNamesLock() {
  static auto* lock = new std::mutex;
  return *lock;
}

// The name's length when it may be listed (1 to 8 characters); otherwise traces why not under
// `function` and returns 0.
std::size_t checkedLength(const char* function, const char* name) {
  if (!name) {
    ipTrace(kTraceLevelG, function, "Server name is NULL.");
    return 0;
  }
  const std::size_t length = std::strlen(name);
  if (length < 1 || length > 8) {
    ipTracef(kTraceLevelG, function, "Server name length of %zu is invalid.", length);
    return 0;
  }
  return length;
}

bool slotHolds(std::size_t slot, const char* name) {
  return std::strncmp(tcpDaemonConfig.serverNames[slot], name, kServerNameSize) == 0;
}

std::string slotName(std::size_t slot) {
  const char* field = tcpDaemonConfig.serverNames[slot];
  return std::string(field, strnlen(field, kServerNameSize));
}

}  // namespace

void TcpAddSvrName(const char* name) {
  constexpr char kFunction[] = "TcpAddSvrName";
  const std::size_t length = checkedLength(kFunction, name);
  if (length == 0) return;
  std::lock_guard guard(serverNamesLock());
  std::size_t freeSlot = kServerNameSlots;
  for (std::size_t slot = 0; slot < kServerNameSlots; ++slot) {
    if (slotHolds(slot, name)) {
      ipTracef(kTraceLevelG, kFunction, "Server name '%s' already exists.", name);
      return;
    }
    if (freeSlot == kServerNameSlots && tcpDaemonConfig.serverNames[slot][0] == '\0')
      freeSlot = slot;
  }
  if (freeSlot == kServerNameSlots) {
    ipTracef(kTraceLevelG, kFunction, "Server name '%s' not added. List is full.", name);
    return;
  }
  std::memcpy(tcpDaemonConfig.serverNames[freeSlot], name, length + 1);
  ipTracef(kTraceLevelG, kFunction, "Server name '%s' added.", name);
}

void TcpRmvSvrName(const char* name) {
  constexpr char kFunction[] = "TcpRmvSvrName";
  if (checkedLength(kFunction, name) == 0) return;
  bool removed = false;
  {
    std::lock_guard guard(serverNamesLock());
    for (std::size_t slot = 0; slot < kServerNameSlots && !removed; ++slot) {
      if (!slotHolds(slot, name)) continue;
      tcpDaemonConfig.serverNames[slot][0] = '\0';
      removed = true;
    }
  }
  if (removed)
    ipTracef(kTraceLevelG, kFunction, "Server name '%s' removed.", name);
  else
    ipTracef(kTraceLevelG, kFunction, "Server name '%s' not found.", name);
  TcpRemoveHostEntry(name);
}

namespace merl::daemon {

std::string serverNameInSlot(std::size_t slot) {
  std::lock_guard guard(serverNamesLock());
  return slotName(slot);
}

bool clearServerNameSlot(std::size_t slot, const std::string& name) {
  std::lock_guard guard(serverNamesLock());
  if (slotName(slot) != name) return false;
  tcpDaemonConfig.serverNames[slot][0] = '\0';
  return true;
}

}  // namespace merl::daemon
