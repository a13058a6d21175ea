#pragma once
// The monitor of configured servers: every host of the run-time library's TCP/IP server table
// and every configured APPC partner that has no daemon-served entry in the active-server table
// gets one, registered for this process under a short alias with host type "600"; daemon-served
// entries whose address field no configured host has any more are removed. One pass runs on the
// main thread at start, then a pass every 500 ms on a thread of its own for the life of the
// process.
// Entries that host jobs registered (daemonConnected 0) are never touched.

#include <functional>
#include <optional>
#include <string>

#include "common/active_server_table.h"

// One pass. Only one thread runs passes at a time.
void TcpMonitorServers();
// The monitor thread's body: a pass, then a pause of 500 ms, for ever.
void TcpMonitorThread();

// The entry in use, daemon-served, whose address field equals serverLocation of the host `name`
// over all its 17 bytes (monitor_record.h). Null when there is none or no server is active. Sets
// the calling thread's hostUnresolved: true when the name service does not know the name or gave
// no address (an empty address finds nothing). A copy taken under the table's lock.
std::optional<ActTabEntry> SrvFindActiveServer(const std::string& name);

namespace merl::daemon {

// The hostUnresolved of the calling thread's last SrvFindActiveServer.
bool hostUnresolved();

// Where a pass takes the configured hosts from: blank-separated lists of names. Tests put lists
// of their own in place; a null member asks the run-time library (WVCC_Get_TCP_Server_List,
// WVCR_getPluList). Not to be changed while a pass runs.
struct ConfiguredServers {
  std::function<std::string()> tcpIp;
  std::function<std::string()> appc;
};
void setConfiguredServers(ConfiguredServers servers);

}  // namespace merl::daemon
