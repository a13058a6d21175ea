#pragma once
// The workstation daemon's handle block: whether a daemon runs, which one, and its window, for
// the daemon's start and the senders of its user messages.

#include <cstdint>

#include "request/services/daemon/named_shared_mem.h"

namespace merl::request {

// The daemon's window handle from its handle block's decimal text. `exists` tells whether the
// block is there; the handle is 0 while it is not, or while the daemon has made the block but not
// yet written its handle into it.
struct DaemonHandle {
  bool exists = false;
  std::uint32_t window = 0;
  BlockMaker maker;
};

// The daemon's handle: the one last read while its block's maker still holds the block, else
// the block read now. Never starts a daemon.
DaemonHandle daemonHandle();

// The running daemon's handle; when the daemon does not run, it is started first (VDEInit).
// Window 0 when no daemon could be found or started.
DaemonHandle startedDaemon(const char* server);

// The daemon last seen running, without a look whether it still runs: a message to a window that
// has gone fails by itself, and a daemon started since is not sent what was meant for the other.
// Window 0 when none is kept.
DaemonHandle keptDaemon();

// Who made the handle block of the daemon that runs now (its block is there and its maker has not
// ended); pid 0 when none runs. Never starts one. A request handed to one daemon is answered by
// no other, even one started since under the same name: the waits on a daemon's answer compare
// this with the daemon that took the request.
BlockMaker runningDaemon();

// How many times this process has read the daemon's handle block so far. The handle read is kept
// while its daemon runs, so calls after the first do not read the block again. Thread-safe.
std::uint64_t handleBlockReads();

}  // namespace merl::request
