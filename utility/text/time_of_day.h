#pragma once
// The local time of day, the one clock of the utility library's times of day (the progress
// window's elapsed time, the current time in locale texts). Tests put a clock of their own in
// its place.

#include <chrono>
#include <functional>

namespace merl::utility {

inline constexpr long kSecondsPerDay = 24 * 60 * 60;

// Seconds since local midnight, from 0 to just below one day.
std::chrono::seconds localTimeOfDay();

// Replaces the clock for the life of the object (tests); the clock may be read from any thread.
class ScopedTimeOfDay {
 public:
  explicit ScopedTimeOfDay(std::function<std::chrono::seconds()> clock);
  ~ScopedTimeOfDay();
  ScopedTimeOfDay(const ScopedTimeOfDay&) = delete;
  ScopedTimeOfDay& operator=(const ScopedTimeOfDay&) = delete;
};

}  // namespace merl::utility
