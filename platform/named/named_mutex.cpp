#include "platform/named/named_mutex.h"

#include <cerrno>
#include <cstring>
#include <new>

#include "platform/named/named_wait_deadline.h"

namespace merl::named {

namespace {

// Process-shared so that every process can use it from its own mapping, robust so that an owner
// that dies leaves it abandoned rather than locked forever, recursive like the owner expects.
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

NamedMutex NamedMutex::create(std::string_view name, std::error_code& ec) {
  NamedMutex mutex;
  mutex.file_ = ObjectFile::createOrOpen(name, ObjectKind::kMutex, sizeof(pthread_mutex_t),
                                         initialiseMutex, sizeof(pthread_mutex_t), ec);
  if (!ec) mutex.mutex_ = reinterpret_cast<pthread_mutex_t*>(mutex.file_.map(ec).data());
  if (ec) mutex.close();
  return mutex;
}

NamedMutex NamedMutex::open(std::string_view name, std::error_code& ec) {
  NamedMutex mutex;
  mutex.file_ = ObjectFile::openExisting(name, ObjectKind::kMutex, sizeof(pthread_mutex_t), ec);
  if (!ec) mutex.mutex_ = reinterpret_cast<pthread_mutex_t*>(mutex.file_.map(ec).data());
  if (ec) mutex.close();
  return mutex;
}

WaitResult NamedMutex::wait(std::chrono::milliseconds timeout) {
  if (mutex_ == nullptr) {
    errno = EBADF;
    return WaitResult::kFailed;
  }
  int rc;
  if (timeout == kWaitForever) {
    rc = pthread_mutex_lock(mutex_);
  } else {
    timespec deadline = monotonicDeadline(timeout);
    rc = pthread_mutex_clocklock(mutex_, CLOCK_MONOTONIC, &deadline);
  }
  switch (rc) {
    case 0:
      return WaitResult::kSignaled;
    case EOWNERDEAD:
      // We own it now. Mark it consistent at once: left as it is, our release would make it
      // unusable for good, for every process that holds it.
      pthread_mutex_consistent(mutex_);
      return WaitResult::kAbandoned;
    case ETIMEDOUT:
      return WaitResult::kTimeout;
    default:
      errno = rc;
      return WaitResult::kFailed;
  }
}

bool NamedMutex::release() {
  if (mutex_ == nullptr) {
    errno = EBADF;
    return false;
  }
  int rc = pthread_mutex_unlock(mutex_);
  if (rc != 0) errno = rc;
  return rc == 0;
}

void NamedMutex::close() {
  if (mutex_ != nullptr) {
    int savedErrno = errno;
    while (pthread_mutex_unlock(mutex_) == 0) {
    }
    errno = savedErrno;
  }
  mutex_ = nullptr;
  file_.close();
}

}  // namespace merl::named
