#pragma once
// A wake between processes on a 32-bit word of a shared mapping: one side waits while the word
// holds the value it saw, the other changes the word and wakes every waiter. Not the private
// futex: waiter and waker map the word each at an address of their own.

#include <linux/futex.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstdint>

namespace merl {

// Waits at most `bound` while *word holds `seen`; returns at once when it does not, early on a
// wake or a signal. The caller looks at the word again either way.
inline void waitSharedWord(const std::uint32_t* word, std::uint32_t seen,
                           std::chrono::microseconds bound) {
  const timespec timeout{static_cast<time_t>(bound.count() / 1'000'000),
                         static_cast<long>(bound.count() % 1'000'000) * 1000};
  ::syscall(SYS_futex, word, FUTEX_WAIT, seen, &timeout, nullptr, 0);
}

// Wakes every waiter on the word (after the caller has changed it).
inline void wakeSharedWord(std::uint32_t* word) {
  ::syscall(SYS_futex, word, FUTEX_WAKE, INT_MAX, nullptr, nullptr, 0);
}

}  // namespace merl
