#pragma once
// The time left until a deadline, for calls that wait in whole milliseconds (poll): rounded up,
// so that a wait never ends before its deadline.

#include <chrono>
#include <climits>

namespace merl {

// Milliseconds from now until `deadline`, rounded up and at most `cap`; 0 once it has passed.
inline int millisecondsUntil(std::chrono::steady_clock::time_point deadline, int cap = INT_MAX) {
  const auto left =
      std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
  if (left.count() <= 0) return 0;
  return left.count() >= cap ? cap : static_cast<int>(left.count());
}

}  // namespace merl
