#include "platform/named/named_wait_deadline.h"

#include <ctime>
#include <limits>

namespace merl::named {

timespec monotonicDeadline(std::chrono::milliseconds timeout) {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  auto ms = std::max<std::chrono::milliseconds::rep>(timeout.count(), 0);
  // Clamp so that a huge bound cannot overflow the seconds field.
  constexpr std::chrono::milliseconds::rep kMaxMs = 1000LL * 60 * 60 * 24 * 365 * 100;
  ms = std::min(ms, kMaxMs);
  timespec deadline{};
  deadline.tv_sec = now.tv_sec + static_cast<time_t>(ms / 1000);
  deadline.tv_nsec = now.tv_nsec + static_cast<long>(ms % 1000) * 1000000L;
  if (deadline.tv_nsec >= 1000000000L) {
    deadline.tv_sec += 1;
    deadline.tv_nsec -= 1000000000L;
  }
  return deadline;
}

}  // namespace merl::named
