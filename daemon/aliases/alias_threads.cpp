#include "daemon/aliases/alias_threads.h"

#include <unistd.h>

#include <map>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include "common/daemon_blocks.h"
#include "platform/text/ascii_case.h"
#include "registry/active_entry.h"
#include "request/ktxcreq.h"

namespace merl::daemon {

namespace {

constexpr std::uint32_t kFirstToken = 100'000'000;
constexpr std::uint32_t kThreadsPerProcess = 200;
constexpr std::uint32_t kPidRange = 1u << 22;  // the kernel's largest pid_max
static_assert(kFirstToken + std::uint64_t{kPidRange} * kThreadsPerProcess < 1'000'000'000,
              "tokens have nine digits");

struct AliasThreads {
  std::mutex lock;                                              // guards byAlias
  std::map<std::string, std::unique_ptr<AliasThread>> byAlias;  // by upper-case alias
};

// Never destroyed: worker threads may still run while the process ends.
AliasThreads& aliasThreads() {
  static AliasThreads* const threads = new AliasThreads;
  return *threads;
}

std::uint32_t firstTokenOfProcess() {
  return kFirstToken + static_cast<std::uint32_t>(::getpid()) % kPidRange * kThreadsPerProcess;
}

}  // namespace

bool AliasThread::runs() const {
  std::lock_guard guard(lock_);
  return running_ || !queue_.empty();
}

AliasThread::Posted AliasThread::post(std::function<void()> work) {
  std::lock_guard guard(lock_);
  if (!started_) {
    try {
      std::thread([this] { serve(); }).detach();
    } catch (const std::system_error&) {
      return Posted::kNoThread;
    }
    started_ = true;
  }
  if (!marker_) {
    marker_.emplace(DaemonBusyMarker::make(token_));
    if (!marker_->exists()) {
      marker_.reset();
      return Posted::kNoMarker;
    }
  } else if (!running_ && queue_.empty()) {
    marker_->markWork();
  }
  queue_.push_back(std::move(work));
  queued_.notify_one();
  return Posted::kQueued;
}

namespace {

// Sets the workerBusy byte of the alias's entry when it is still active.
void setWorkerBusy(const std::string& alias, std::uint8_t value) {
  merl::registry::withActiveEntry(
      alias.c_str(), [&](ActTabEntry& entry) { entry.xcb.workerBusy = value; },
      merl::registry::Generation::kKept);
}

}  // namespace

void AliasThread::requestTaken() {
  std::lock_guard guard(requestsLock_);
  ++requests_;
  setWorkerBusy(alias_, 1);
}

void AliasThread::requestEnded() {
  std::lock_guard guard(requestsLock_);
  if (requests_ > 0 && --requests_ == 0) setWorkerBusy(alias_, 0);
}

void AliasThread::serve() {
  std::unique_lock guard(lock_);
  for (;;) {
    queued_.wait(guard, [&] { return !queue_.empty(); });
    std::function<void()> work = std::move(queue_.front());
    queue_.pop_front();
    running_ = true;
    guard.unlock();
    work();
    work = nullptr;  // what the work owns goes before it counts as ended
    guard.lock();
    running_ = false;
    // The marker's end comes last: it tells requesters that the alias's work is done.
    if (queue_.empty()) marker_->markEnded();
  }
}

AliasThread* aliasThreadOf(const std::string& alias) {
  AliasThreads& threads = aliasThreads();
  std::lock_guard guard(threads.lock);
  auto& thread = threads.byAlias[upperCased(alias)];
  if (!thread) {
    const auto made = static_cast<std::uint32_t>(threads.byAlias.size() - 1);
    if (made >= kThreadsPerProcess) {
      threads.byAlias.erase(upperCased(alias));
      return nullptr;
    }
    thread = std::make_unique<AliasThread>(upperCased(alias), firstTokenOfProcess() + made);
  }
  return thread.get();
}

DaemonBusyMarker DaemonBusyMarker::make(std::uint32_t token) {
  DaemonBusyMarker marker;
  marker.block_ = VDEAllocNamedSharedMem(daemonblocks::busyMarkerName(token).c_str(),
                                         daemonblocks::kBusyMarkerSize);
  // A block that a requester's view kept since the marker was last freed is taken over as it
  // is: its word moves on to the next generation, so that it marks work again.
  marker.markWork();
  return marker;
}

void DaemonBusyMarker::markWork() {
  if (block_ != nullptr) daemonblocks::markBusyMarkerWork(block_);
}

void DaemonBusyMarker::markEnded() {
  // Requesters sleeping on the marker look again at once instead of after their pause.
  if (block_ != nullptr) daemonblocks::markBusyMarkerEnded(block_);
}

void DaemonBusyMarker::free() {
  if (block_ == nullptr) return;
  markEnded();
  VDEFreeNamedSharedMem(std::exchange(block_, nullptr));
}

}  // namespace merl::daemon
