#pragma once
// The host table: ten slots that map the peer name of each connected host server (the name its
// conversation holds, not upper-cased) to its server name, so that the framing can ask whether
// a silent host is busy. Kept for the life of the process; a slot is free while its server name
// is empty.
//
// Thread-safe: connection threads add and remove entries while any connection's framing asks
// TcpHostBusy. The busy probe runs outside the table's lock (it may wait on the server's
// channel).

#include <functional>
#include <string>

// Stores the pair in the first free slot: 0, or -1 when all ten slots are in use.
int TcpAddHostEntry(const std::string& host, const std::string& server);

// Removes the first slot of the server; the highest used slot moves into its place (the used
// slots stay at the front, in no particular order). 0, or -1 when the server is not in the table.
int TcpRemoveHostEntry(const std::string& server);

// The busy probe's answer for the server of the first slot whose host name equals `host`
// exactly (0 not busy; 20, 21, -300 or another non-zero answer: busy); 0 when no slot has that
// host.
int TcpHostBusy(const std::string& host);

namespace merl::daemon {

// The busy probe for a server name: by default the request library's AdeHostBusy (20 while a
// client holds the server's channel). Null restores that.
using HostBusyProbe = std::function<int(const std::string& server)>;
void setHostBusyProbe(HostBusyProbe probe);

// Empties every slot.
void clearHostTable();

}  // namespace merl::daemon
