#pragma once
// The daemon's settings block: one per process. The option passes (daemon_options.h) fill it on
// the main thread before the listener and the window exist; every thread reads it afterwards
// without a lock. Only its server-name list changes later: the host-server threads add and remove
// names, and the stop empties the list, always under the list's own lock (the functions below),
// never by touching serverNames directly. Assigning TcpDaemonConfig{} restores the defaults.

#include <cstddef>
#include <cstdint>
#include <string>

// A required value: at most 10 characters, upper case, zero-terminated; empty: not checked.
inline constexpr std::size_t kRequiredValueSize = 32;
// The server-name list: slots of zero-terminated names of 1 to 8 characters; free: first byte 0.
inline constexpr std::size_t kServerNameSlots = 64;
inline constexpr std::size_t kServerNameSize = 32;

struct TcpDaemonConfig {
  std::int32_t port = 4200;               // the listener's TCP port
  std::int32_t useDns = 0;                // 1: peers are named by a reverse look-up
  std::int32_t beeps = 1;                 // 1: a STRMERL server's registration beeps
  std::int32_t announce = 0;              // 1: every accepted connection is announced in a box
  std::int32_t dumpTrace = 0;             // 1: received records are dumped at trace level D
  std::int32_t showUserCommands = 0;      // feedback: the user's commands are shown
  std::int32_t showInternalCommands = 0;  // feedback: the internal commands are shown
  // What a host job's signature must carry, compared exactly.
  char requiredSystemName[kRequiredValueSize] = {};
  char requiredSystemUser[kRequiredValueSize] = {};
  char requiredMerlUser[kRequiredValueSize] = {};
  char requiredMerlPassword[kRequiredValueSize] = {};
  // The host servers connected through this daemon, shut down when it stops.
  char serverNames[kServerNameSlots][kServerNameSize] = {};
};

extern TcpDaemonConfig tcpDaemonConfig;

// Adds a name (1 to 8 characters) to the first free slot of the server-name list; a name already
// listed (exact comparison) or a full list leaves it unchanged. Each outcome is traced at level G
// under "TcpAddSvrName". Thread-safe.
void TcpAddSvrName(const char* name);

// Frees the first slot that holds the name and traces it; traces when none does. The name's
// entry in the host table is removed in either case, so that a server whose name the full list
// refused leaves no entry behind. Traced under "TcpRmvSvrName". Thread-safe.
void TcpRmvSvrName(const char* name);

namespace merl::daemon {

// The name in slot `slot` (empty when the slot is free), read under the list's lock.
std::string serverNameInSlot(std::size_t slot);

// Frees the slot when it still holds `name`; false when another name (or none) is there now.
bool clearServerNameSlot(std::size_t slot, const std::string& name);

}  // namespace merl::daemon
