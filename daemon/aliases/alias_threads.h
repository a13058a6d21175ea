#pragma once
// The daemon's worker threads for daemon-served aliases: one thread per alias, with its own queue,
// which runs the alias's set-ups, request workers and upload workers one after another, in the
// order the window thread queued them; and the busy marker that tells requesters whether work of
// the alias is queued or runs. The window thread only queues: a host call that takes long holds
// up the later work of its own alias, never the window thread or another alias.
//
// An alias's XCB names its thread object in `aliasThread` by a token, never an address: a
// nine-digit number (100,000,000 and up, so that the busy marker "/SHAREMEM/MERLDaemon/<token>"
// never meets the handle block of a one-server daemon named after an alias of up to 8 digits),
// made of this process's id and the object's number, so that two daemons of the workstation
// never hand out the same token. The daemon keeps one thread object per alias name and takes the
// alias's own whatever `aliasThread` holds (0, a token of an earlier thread object, or one that
// another process wrote).
//
// Thread objects and their threads live as long as the process. Any thread may queue work and
// ask runs().

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "common/active_server_table.h"

namespace merl::daemon {

// The DaemonBusyMarker of an alias's thread object: a one-word named block whose word is a
// generation (common/daemon_blocks.h), even while it marks work, odd when the work has ended. An
// alias's thread object makes it when work is first queued for the alias and keeps it: each time
// the window thread queues work for an idle alias, the word moves on to mark work, and when the
// alias's thread has run all of it, the word moves on to mark the end (and wakes the requesters
// that wait), so that a stream of requests and upload pieces makes and maps no block. A worker
// given a marker of its own frees it at its end.
class DaemonBusyMarker {
 public:
  DaemonBusyMarker() = default;
  // Makes the marker of the token, marking work; an empty marker when the block cannot be made.
  static DaemonBusyMarker make(std::uint32_t token);
  DaemonBusyMarker(DaemonBusyMarker&& other) noexcept
      : block_(std::exchange(other.block_, nullptr)) {}
  DaemonBusyMarker& operator=(DaemonBusyMarker&&) = delete;
  ~DaemonBusyMarker() { free(); }

  bool exists() const { return block_ != nullptr; }
  // Marks work again after markEnded(); nothing when it marks work already.
  void markWork();
  // Marks the end of the work it marked, the block kept.
  void markEnded();
  // Marks the end and frees the block (VDEFreeNamedSharedMem); nothing when already freed.
  void free();

 private:
  void* block_ = nullptr;
};

class AliasThread {
 public:
  AliasThread(std::string alias, std::uint32_t token) : alias_(std::move(alias)), token_(token) {}
  AliasThread(const AliasThread&) = delete;
  AliasThread& operator=(const AliasThread&) = delete;

  const std::string& alias() const { return alias_; }  // upper case
  std::uint32_t token() const { return token_; }
  // True from post() until the queue is empty and the last work's function has returned (the
  // busy marker is gone by then).
  bool runs() const;

  // Queues `work` behind the alias's earlier work, starting the alias's thread on first use. The
  // thread object's busy marker marks work from the moment work is queued until its queue is
  // empty and the last work has ended. kNoMarker or kNoThread when the marker cannot be made or
  // the thread cannot be started (`work` is then destroyed unrun).
  enum class Posted { kQueued, kNoMarker, kNoThread };
  Posted post(std::function<void()> work);

  // The alias's XCB byte workerBusy is set from the window thread's taking of a request until
  // the worker of the last request taken has ended. A worker that ends while a later request of
  // the alias is queued leaves it set: that request's requester would take a cleared byte for
  // the end of its own worker, and its answer for one the host broke off.
  void requestTaken();
  void requestEnded();

 private:
  void serve();

  const std::string alias_;
  const std::uint32_t token_;
  mutable std::mutex lock_;  // guards queue_, running_, started_ and marker_
  std::condition_variable queued_;
  std::deque<std::function<void()>> queue_;
  bool running_ = false;
  bool started_ = false;
  std::optional<DaemonBusyMarker> marker_;  // from the first work on
  std::mutex requestsLock_;                 // guards requests_ and the writes of workerBusy
  int requests_ = 0;                        // taken and not yet ended
};

// The thread object of `alias` (any case), made on first use; null when this process has made
// as many as its tokens can name (200).
AliasThread* aliasThreadOf(const std::string& alias);

}  // namespace merl::daemon
