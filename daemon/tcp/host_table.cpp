#include "daemon/tcp/host_table.h"

#include <array>
#include <memory>
#include <mutex>

#include "request/ktxcreq.h"

namespace {

constexpr std::size_t kHostSlots = 10;

struct HostSlot {
  std::string host;
  std::string server;  // empty: the slot is free
};

// The request library's probe of the server's channel: 20 while a client holds it.
int requestLibraryProbe(const std::string& server) { return AdeHostBusy(server.c_str()); }

struct HostTable {
  std::mutex lock;  // guards slots and probe
  std::array<HostSlot, kHostSlots> slots;
  std::shared_ptr<const merl::daemon::HostBusyProbe> probe =
      std::make_shared<const merl::daemon::HostBusyProbe>(requestLibraryProbe);
};

HostTable& table() {
  static auto* hostTable = new HostTable;  // never destroyed: connection threads outlive main
  return *hostTable;
}

}  // namespace

int TcpAddHostEntry(const std::string& host, const std::string& server) {
  HostTable& t = table();
  std::lock_guard guard(t.lock);
  for (HostSlot& slot : t.slots) {
    if (slot.server.empty()) {
      slot = {host, server};
      return 0;
    }
  }
  return -1;
}

int TcpRemoveHostEntry(const std::string& server) {
  HostTable& t = table();
  std::lock_guard guard(t.lock);
  std::size_t found = kHostSlots;
  std::size_t highest = kHostSlots;
  for (std::size_t i = 0; i < kHostSlots; ++i) {
    if (t.slots[i].server.empty()) continue;
    if (found == kHostSlots && t.slots[i].server == server) found = i;
    highest = i;
  }
  if (found == kHostSlots) return -1;
  if (highest != found) t.slots[found] = std::move(t.slots[highest]);
  t.slots[highest] = {};
  return 0;
}

int TcpHostBusy(const std::string& host) {
  std::string server;
  std::shared_ptr<const merl::daemon::HostBusyProbe> probe;
  {
    HostTable& t = table();
    std::lock_guard guard(t.lock);
    for (const HostSlot& slot : t.slots) {
      if (!slot.server.empty() && slot.host == host) {
        server = slot.server;
        break;
      }
    }
    probe = t.probe;
  }
  if (server.empty() || !probe) return 0;
  return (*probe)(server);
}

namespace merl::daemon {

void setHostBusyProbe(HostBusyProbe probe) {
  HostTable& t = table();
  std::lock_guard guard(t.lock);
  t.probe = std::make_shared<const HostBusyProbe>(probe ? std::move(probe)
                                                          : HostBusyProbe(requestLibraryProbe));
}

void clearHostTable() {
  HostTable& t = table();
  std::lock_guard guard(t.lock);
  t.slots = {};
}

}  // namespace merl::daemon
