#include "daemon/alias_threads.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <memory>
#include <mutex>
#include <system_error>

#include "common/daemon_blocks.h"
#include "request/ktxcreq.h"

namespace merl::daemon {

namespace {

constexpr std::uint32_t kFirstToken = 100'000'000;
constexpr std::uint32_t kThreadsPerProcess = 200;
constexpr std::uint32_t kPidRange = 1u << 22;  // the kernel's largest pid_max
static_assert(kFirstToken + std::uint64_t{kPidRange} * kThreadsPerProcess < 1'000'000'000,
              "tokens have nine digits");

std::string upper(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return text;
}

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

bool AliasThread::start(std::function<void()> work) {
  if (thread_.joinable()) thread_.join();
  runs_.store(true, std::memory_order_release);
  try {
    thread_ = std::thread([this, work = std::move(work)]() mutable {
      work();
      work = nullptr;  // what the work owns goes before the thread counts as ended
      runs_.store(false, std::memory_order_release);
    });
  } catch (const std::system_error&) {
    runs_.store(false, std::memory_order_release);
    return false;
  }
  return true;
}

AliasThread* aliasThreadOf(const std::string& alias) {
  AliasThreads& threads = aliasThreads();
  std::lock_guard guard(threads.lock);
  auto& thread = threads.byAlias[upper(alias)];
  if (!thread) {
    const auto made = static_cast<std::uint32_t>(threads.byAlias.size() - 1);
    if (made >= kThreadsPerProcess) {
      threads.byAlias.erase(upper(alias));
      return nullptr;
    }
    thread = std::make_unique<AliasThread>(upper(alias), firstTokenOfProcess() + made);
  }
  return thread.get();
}

DaemonBusyMarker DaemonBusyMarker::make(std::uint32_t token) {
  DaemonBusyMarker marker;
  marker.block_ = VDEAllocNamedSharedMem(daemonblocks::busyMarkerName(token).c_str(),
                                         daemonblocks::kBusyMarkerSize);
  return marker;
}

void DaemonBusyMarker::free() { VDEFreeNamedSharedMem(std::exchange(block_, nullptr)); }

}  // namespace merl::daemon
