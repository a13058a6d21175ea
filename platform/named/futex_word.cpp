#include "platform/named/futex_word.h"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

namespace merl::named {

namespace {

// Not FUTEX_PRIVATE_FLAG: waiter and waker are in different processes, each with its own
// mapping of the word.
long futex(const std::uint32_t* word, int op, std::uint32_t value, const timespec* deadline) {
  return ::syscall(SYS_futex, word, op, value, deadline, nullptr, FUTEX_BITSET_MATCH_ANY);
}

}  // namespace

WaitResult futexWait(const std::uint32_t* word, std::uint32_t expected, const timespec* deadline) {
  // FUTEX_WAIT_BITSET takes an absolute deadline, so a caller that waits again after a wake-up
  // that changed nothing does not stretch its bound.
  if (futex(word, FUTEX_WAIT_BITSET, expected, deadline) == 0) return WaitResult::kSignaled;
  if (errno == EAGAIN || errno == EINTR) return WaitResult::kSignaled;
  if (errno == ETIMEDOUT) return WaitResult::kTimeout;
  return WaitResult::kFailed;
}

bool futexWakeAll(std::uint32_t* word) { return futex(word, FUTEX_WAKE, INT_MAX, nullptr) >= 0; }

}  // namespace merl::named
