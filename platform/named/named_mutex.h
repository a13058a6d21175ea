#pragma once
// A named mutex shared by the processes of one user.
//
// Owned by the thread that takes it and recursive: the owner may take it again and must release
// it as often. When the owning thread or its process ends while holding it, the mutex is
// abandoned: the next wait returns WaitResult::kAbandoned and leaves the waiter owning it, in
// a consistent state. The object exists while some process holds a handle to it (see
// named_object_file.h for lifetime and error codes); a new mutex is not owned.

#include <pthread.h>

#include <chrono>
#include <string_view>
#include <system_error>

#include "platform/named/named_object_file.h"
#include "platform/named/named_wait.h"

namespace merl::named {

class NamedMutex {
 public:
  NamedMutex() = default;

  // Opens the mutex `name`, or creates it (not owned) when it does not exist.
  static NamedMutex create(std::string_view name, std::error_code& ec);
  // Opens an existing mutex; ENOENT when none of that name exists.
  static NamedMutex open(std::string_view name, std::error_code& ec);

  bool valid() const { return mutex_ != nullptr; }
  bool alreadyExisted() const { return valid() && !file_.createdNew(); }

  // Takes the mutex, waiting at most `timeout` (kWaitForever: no bound). kSignaled or
  // kAbandoned mean that the calling thread owns it; on kFailed errno says why.
  WaitResult wait(std::chrono::milliseconds timeout = kWaitForever);

  // Releases one level of ownership. False with errno EPERM when the calling thread does not own
  // the mutex.
  bool release();

  // Drops the handle. Ownership that the calling thread still holds through this handle is
  // released first: the thread's record of the robust mutexes it owns points into this handle's
  // mapping, which must not go away under it. No other thread may own the mutex through this
  // handle when it is closed.
  void close();

 private:
  ObjectFile file_;
  pthread_mutex_t* mutex_ = nullptr;
};

}  // namespace merl::named
