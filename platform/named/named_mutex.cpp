#include "platform/named/named_mutex.h"

#include <pthread.h>

#include <atomic>
#include <cerrno>
#include <map>
#include <mutex>
#include <new>
#include <utility>

#include "platform/named/named_object_file.h"
#include "platform/named/named_wait_deadline.h"

namespace merl::named {

struct NamedMutex::Shared {
  ObjectFile file;  // this process's reference, mapped
  pthread_mutex_t* mutex = nullptr;
  int handles = 0;             // guarded by cacheLock
  std::atomic<long> owned{0};  // acquisitions minus releases by threads of this process
};

namespace {

std::mutex cacheLock;
// The mutexes this process has handles to, by the identity of their files.
std::map<std::pair<dev_t, ino_t>, NamedMutex::Shared*>& cache() {  // guarded by cacheLock
  static std::map<std::pair<dev_t, ino_t>, NamedMutex::Shared*> shared;
  return shared;
}

// Process-shared so that every process can use it from its own mapping, robust so that an owner
// that dies leaves it abandoned rather than locked forever, recursive like its users expect.
void initialiseMutex(std::span<std::byte> payload) {
  pthread_mutexattr_t attr;
  pthread_mutexattr_init(&attr);
  pthread_mutexattr_setpshared(&attr, PTHREAD_PROCESS_SHARED);
  pthread_mutexattr_setrobust(&attr, PTHREAD_MUTEX_ROBUST);
  pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
  pthread_mutex_init(new (payload.data()) pthread_mutex_t, &attr);
  pthread_mutexattr_destroy(&attr);
}

}  // namespace

NamedMutex::NamedMutex(NamedMutex&& other) noexcept { *this = std::move(other); }

NamedMutex& NamedMutex::operator=(NamedMutex&& other) noexcept {
  if (this != &other) {
    close();
    shared_ = std::exchange(other.shared_, nullptr);
    createdNew_ = std::exchange(other.createdNew_, false);
  }
  return *this;
}

namespace {

// Joins `file` to the process's shared mapping of the same mutex, or makes it that mapping.
NamedMutex::Shared* share(ObjectFile file, std::error_code& ec) {
  std::lock_guard lock(cacheLock);
  auto key = file.identity();
  if (auto it = cache().find(key); it != cache().end()) {
    ++it->second->handles;
    return it->second;  // `file` goes: the shared reference keeps the object
  }
  auto payload = file.map(ec);
  if (ec) return nullptr;
  auto* shared = new NamedMutex::Shared;
  shared->mutex = reinterpret_cast<pthread_mutex_t*>(payload.data());
  shared->file = std::move(file);
  shared->handles = 1;
  cache()[key] = shared;
  return shared;
}

}  // namespace

NamedMutex NamedMutex::create(std::string_view name, std::error_code& ec) {
  NamedMutex mutex;
  ObjectFile file = ObjectFile::createOrOpen(name, ObjectKind::kMutex, sizeof(pthread_mutex_t),
                                             initialiseMutex, sizeof(pthread_mutex_t), ec);
  if (ec) return mutex;
  mutex.createdNew_ = file.createdNew();
  mutex.shared_ = share(std::move(file), ec);
  return mutex;
}

NamedMutex NamedMutex::open(std::string_view name, std::error_code& ec) {
  NamedMutex mutex;
  ObjectFile file = ObjectFile::openExisting(name, ObjectKind::kMutex, sizeof(pthread_mutex_t), ec);
  if (ec) return mutex;
  mutex.shared_ = share(std::move(file), ec);
  return mutex;
}

WaitResult NamedMutex::wait(std::chrono::milliseconds timeout) {
  if (shared_ == nullptr) {
    errno = EBADF;
    return WaitResult::kFailed;
  }
  int rc;
  if (timeout == kWaitForever) {
    rc = pthread_mutex_lock(shared_->mutex);
  } else {
    timespec deadline = monotonicDeadline(timeout);
    rc = pthread_mutex_clocklock(shared_->mutex, CLOCK_MONOTONIC, &deadline);
  }
  switch (rc) {
    case 0:
      ++shared_->owned;
      return WaitResult::kSignaled;
    case EOWNERDEAD:
      // We own it now. Mark it consistent at once: left as it is, our release would make it
      // unusable for good, for every process that holds it.
      pthread_mutex_consistent(shared_->mutex);
      ++shared_->owned;
      return WaitResult::kAbandoned;
    case ETIMEDOUT:
      return WaitResult::kTimeout;
    default:
      errno = rc;
      return WaitResult::kFailed;
  }
}

bool NamedMutex::release() {
  if (shared_ == nullptr) {
    errno = EBADF;
    return false;
  }
  int rc = pthread_mutex_unlock(shared_->mutex);
  if (rc != 0) {
    errno = rc;
    return false;
  }
  --shared_->owned;
  return true;
}

void NamedMutex::close(bool keepMemory) {
  if (shared_ == nullptr) return;
  std::lock_guard lock(cacheLock);
  if (--shared_->handles == 0) {
    cache().erase(shared_->file.identity());
    // A thread of ours that still owns the mutex has it in its list of robust mutexes, linked
    // through this very memory: unmapping it would break that list. Such a mapping stays.
    if (shared_->owned > 0 || keepMemory) shared_->file.leaveMapped();
    shared_->file.close();
    delete shared_;
  }
  shared_ = nullptr;
  createdNew_ = false;
}

}  // namespace merl::named
