#pragma once
// The absolute CLOCK_MONOTONIC time `timeout` from now, for the timed waits of named objects.

#include <time.h>

#include <chrono>

namespace merl::named {

timespec monotonicDeadline(std::chrono::milliseconds timeout);

}  // namespace merl::named
