#pragma once
// A named manual-reset event shared by the processes of one user: set() wakes every waiter and
// leaves the event set until reset(). A new event is not set. The object exists while some
// process holds a handle to it (see named_object_file.h for lifetime and error codes).
//
// The state is one 32-bit word used as a shared futex, with no lock around it, so a process that
// dies in the middle of set() or wait() cannot leave the event unusable.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string_view>
#include <system_error>
#include <utility>

#include "platform/named/named_object_file.h"
#include "platform/named/named_wait.h"

namespace merl::named {

class NamedEvent {
 public:
  NamedEvent() = default;
  NamedEvent(NamedEvent&& other) noexcept
      : file_(std::move(other.file_)), word_(std::exchange(other.word_, nullptr)) {}
  NamedEvent& operator=(NamedEvent&& other) noexcept {
    file_ = std::move(other.file_);
    word_ = std::exchange(other.word_, nullptr);
    return *this;
  }

  // Opens the event `name`, or creates it (not set) when it does not exist.
  static NamedEvent create(std::string_view name, std::error_code& ec);
  // Opens an existing event; ENOENT when none of that name exists.
  static NamedEvent open(std::string_view name, std::error_code& ec);

  bool valid() const { return word_ != nullptr; }
  bool alreadyExisted() const { return valid() && !file_.createdNew(); }

  // Sets the event and wakes every waiter. False (errno set) only on an invalid handle or a
  // failed wake-up.
  bool set();
  // Clears the event.
  bool reset();
  // Waits until the event is set, at most `timeout` (kWaitForever: no bound). kSignaled,
  // kTimeout, or kFailed with errno.
  WaitResult wait(std::chrono::milliseconds timeout = kWaitForever);

  void close();

 private:
  ObjectFile file_;
  std::uint32_t* word_ = nullptr;
};

}  // namespace merl::named
