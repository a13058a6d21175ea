#pragma once
// What a wait on a named mutex or event ends with, and the bound that means "no bound".

#include <chrono>

namespace merl::named {

enum class WaitResult {
  kSignaled,   // the event is set, or the mutex is now owned by the calling thread
  kAbandoned,  // the mutex's owner ended while holding it; the calling thread owns it now
  kTimeout,    // the time-out passed first
  kFailed,     // the wait itself failed; errno holds the reason
};

inline constexpr std::chrono::milliseconds kWaitForever = std::chrono::milliseconds::max();

}  // namespace merl::named
