#include "utility/text/time_of_day.h"

#include <ctime>
#include <mutex>

namespace merl::utility {

namespace {

struct Clock {
  std::mutex lock;  // guards `replaced`
  std::function<std::chrono::seconds()> replaced;
};

Clock& clock() {
  static auto* theClock = new Clock;  // never destroyed: times may be read at exit
  return *theClock;
}

}  // namespace

std::chrono::seconds localTimeOfDay() {
  {
    std::lock_guard guard(clock().lock);
    if (clock().replaced) {
      const long seconds = clock().replaced().count() % kSecondsPerDay;
      return std::chrono::seconds(seconds < 0 ? seconds + kSecondsPerDay : seconds);
    }
  }
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return std::chrono::seconds((local.tm_hour * 60L + local.tm_min) * 60L + local.tm_sec);
}

ScopedTimeOfDay::ScopedTimeOfDay(std::function<std::chrono::seconds()> replacement) {
  std::lock_guard guard(clock().lock);
  clock().replaced = std::move(replacement);
}

ScopedTimeOfDay::~ScopedTimeOfDay() {
  std::lock_guard guard(clock().lock);
  clock().replaced = nullptr;
}

}  // namespace merl::utility
