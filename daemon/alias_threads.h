#pragma once
// The daemon's worker threads for daemon-served aliases: one thread object per alias, which runs
// one request or upload worker at a time, and the busy marker that tells requesters a worker of
// the alias runs.
//
// An alias's XCB names its thread object in `aliasThread` by a token, never an address: a
// nine-digit number (100,000,000 and up, so that the busy marker "/SHAREMEM/MERLDaemon/<token>"
// never meets the handle block of a one-server daemon named after an alias of up to 8 digits),
// made of this process's id and the object's number, so that two daemons of the workstation
// never hand out the same token. The daemon keeps one thread object per alias name and takes the
// alias's own whatever `aliasThread` holds (0, a token of an earlier thread object, or one that
// another process wrote).
//
// Thread objects live as long as the process; they are made and started on the window thread.
// runs() may be asked from any thread.

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <utility>

#include "common/active_server_table.h"

namespace merl::daemon {

class AliasThread {
 public:
  AliasThread(std::string alias, std::uint32_t token) : alias_(std::move(alias)), token_(token) {}
  AliasThread(const AliasThread&) = delete;
  AliasThread& operator=(const AliasThread&) = delete;

  const std::string& alias() const { return alias_; }  // upper case
  std::uint32_t token() const { return token_; }
  // True from start() until the worker's function has returned.
  bool runs() const { return runs_.load(std::memory_order_acquire); }

  // Runs `work` on a thread of its own. Precondition: runs() is false; the thread of the previous
  // worker, which has then ended its work, is joined first. False when no thread can be started
  // (`work` is then destroyed unrun).
  bool start(std::function<void()> work);

 private:
  const std::string alias_;
  const std::uint32_t token_;
  std::thread thread_;
  std::atomic<bool> runs_{false};
};

// The thread object of `alias` (any case), made on first use; null when this process has made
// as many as its tokens can name (200).
AliasThread* aliasThreadOf(const std::string& alias);

// The DaemonBusyMarker of an alias's thread object: a one-byte named block that exists from the
// moment the window thread accepts work for the alias until the worker frees it.
class DaemonBusyMarker {
 public:
  DaemonBusyMarker() = default;
  // Makes the marker of the token; an empty marker when the block cannot be made.
  static DaemonBusyMarker make(std::uint32_t token);
  DaemonBusyMarker(DaemonBusyMarker&& other) noexcept
      : block_(std::exchange(other.block_, nullptr)) {}
  DaemonBusyMarker& operator=(DaemonBusyMarker&&) = delete;
  ~DaemonBusyMarker() { free(); }

  bool exists() const { return block_ != nullptr; }
  // Frees the block (VDEFreeNamedSharedMem); nothing when already freed.
  void free();

 private:
  void* block_ = nullptr;
};

}  // namespace merl::daemon
