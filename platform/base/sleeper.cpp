#include "platform/base/sleeper.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace merl {

namespace {

std::atomic<Sleeper> current{nullptr};

}  // namespace

void pause(std::uint32_t milliseconds) {
  if (Sleeper sleeper = current.load(std::memory_order_acquire)) {
    sleeper(milliseconds);
    return;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

Sleeper setSleeper(Sleeper sleeper) { return current.exchange(sleeper, std::memory_order_acq_rel); }

}  // namespace merl
