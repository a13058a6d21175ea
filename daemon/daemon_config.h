#pragma once
// The daemon's settings block: one per process. The option passes fill it on the main thread
// before the listener and the window exist; every thread reads it afterwards without a lock.
// Assigning TcpDaemonConfig{} restores the defaults.

#include <cstddef>
#include <cstdint>

// A required value: at most 10 characters, upper case, zero-terminated; empty: not checked.
inline constexpr std::size_t kRequiredValueSize = 32;

struct TcpDaemonConfig {
  std::int32_t port = 4200;    // the listener's TCP port
  std::int32_t useDns = 0;     // 1: peers are named by a reverse look-up
  std::int32_t announce = 0;   // 1: every accepted connection is announced in a box
  std::int32_t dumpTrace = 0;  // 1: received records are dumped at trace level D
  // What a host job's signature must carry, compared exactly.
  char requiredSystemName[kRequiredValueSize] = {};
  char requiredSystemUser[kRequiredValueSize] = {};
  char requiredMerlUser[kRequiredValueSize] = {};
  char requiredMerlPassword[kRequiredValueSize] = {};
};

extern TcpDaemonConfig tcpDaemonConfig;
