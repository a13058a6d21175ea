// The request library's named locks, held from the library's loading to its unloading.

#include "request/streams/transport/named_locks.h"

#include <atomic>
#include <system_error>

namespace merl::request {

namespace {

using namespace std::chrono_literals;

std::atomic<long long> boundMs{std::chrono::milliseconds(10min).count()};

struct LibraryLocks {
  named::NamedMutex queue;
  named::NamedMutex switchLock;
  named::NamedMutex exec;

  LibraryLocks() {
    std::error_code ec;
    queue = named::NamedMutex::create(kQueueLockName, ec);
    switchLock = named::NamedMutex::create(kSwitchLockName, ec);
    exec = named::NamedMutex::create(kExecLockName, ec);
  }
  ~LibraryLocks() {
    exec.close();
    switchLock.close();
    queue.close();
  }
};

// Made at the library's first use rather than while it is loaded: the directory of named objects
// comes from the environment, which a program may still set in main() before its first call.
// Closed when the library is unloaded.
LibraryLocks& locks() {
  static LibraryLocks made;
  return made;
}

}  // namespace

named::NamedMutex& queueLock() { return locks().queue; }

named::NamedMutex& switchLock() { return locks().switchLock; }

std::chrono::milliseconds lockWaitBound() { return std::chrono::milliseconds(boundMs.load()); }

void setLockWaitBound(std::chrono::milliseconds bound) { boundMs.store(bound.count()); }

bool takeNamedLock(named::NamedMutex& lock) {
  if (!lock.valid()) return false;
  const named::WaitResult result = lock.wait(lockWaitBound());
  return result == named::WaitResult::kSignaled || result == named::WaitResult::kAbandoned;
}

}  // namespace merl::request
