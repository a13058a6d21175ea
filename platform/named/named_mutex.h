#pragma once
// A named mutex shared by the processes of one user.
//
// Owned by the thread that takes it and recursive: the owner may take it again, through any
// handle to it, and must release it as often. When the owning thread or its process ends while
// holding it, the mutex is abandoned: the next wait returns WaitResult::kAbandoned and leaves the
// waiter owning it, in a consistent state. The object exists while some process holds a handle
// to it (see named_object_file.h for lifetime and error codes); a new mutex is not owned.
//
// All handles of one process to one mutex share one mapping of it, so the mutex has one address
// in the process (the thread library keeps a list of the robust mutexes each thread owns, linked
// through the mutexes themselves).

#include <chrono>
#include <string_view>
#include <system_error>

#include "platform/named/named_wait.h"

namespace merl::named {

class NamedMutex {
 public:
  NamedMutex() = default;
  NamedMutex(NamedMutex&& other) noexcept;
  NamedMutex& operator=(NamedMutex&& other) noexcept;
  NamedMutex(const NamedMutex&) = delete;
  NamedMutex& operator=(const NamedMutex&) = delete;
  ~NamedMutex() { close(); }

  // Opens the mutex `name`, or creates it (not owned) when it does not exist.
  static NamedMutex create(std::string_view name, std::error_code& ec);
  // Opens an existing mutex; ENOENT when none of that name exists.
  static NamedMutex open(std::string_view name, std::error_code& ec);

  bool valid() const { return shared_ != nullptr; }
  bool alreadyExisted() const { return valid() && !createdNew_; }

  // Takes the mutex, waiting at most `timeout` (kWaitForever: no bound). kSignaled or
  // kAbandoned mean that the calling thread owns it; on kFailed errno says why.
  WaitResult wait(std::chrono::milliseconds timeout = kWaitForever);

  // Releases one level of ownership. False with errno EPERM when the calling thread does not own
  // the mutex.
  bool release();

  // Drops the handle. Ownership is not touched: a mutex that a thread still owns stays owned
  // (and is abandoned when that thread ends).
  void close() { close(false); }
  // As close(), but the mutex stays mapped in this process for good: for a process that is
  // ending while other threads may still wait on it.
  void closeKeepingMemory() { close(true); }

  struct Shared;  // opaque: the process's one reference to and mapping of the mutex

 private:
  void close(bool keepMemory);

  Shared* shared_ = nullptr;
  bool createdNew_ = false;
};

}  // namespace merl::named
