#pragma once
// Test helper: waits, polling every 5 ms, until a condition holds, for things that give no event
// to wait on (a file another process writes, a process leaving the process table).

#include <chrono>
#include <thread>

namespace merl::testing {

// The bound of a test's wait for what a working program does. Only a broken program reaches it:
// a machine loaded at several times its cores delays a step by seconds, not by half a minute.
inline constexpr std::chrono::seconds kWaitBound{30};

// True once the condition holds; false when it still does not after `bound`.
template <class Condition>
bool waitUntil(Condition condition, std::chrono::milliseconds bound = kWaitBound) {
  const auto deadline = std::chrono::steady_clock::now() + bound;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

}  // namespace merl::testing
