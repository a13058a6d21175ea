#pragma once
// The closing lines of the benchmarks: the speed of a measured case as a share of an anchor's,
// of the same rounds, with its goal beside it.

#include <cstdio>
#include <string>

namespace merl::testing {

// The goal of a transfer of records against the raw loopback stream of the same bytes.
inline constexpr char kWireGoal[] = "at least 0.1 (its time at most ten times the raw wire's)";

// One line: `median` and `fastest` are the anchor's time over the subject's; 0 when a run of
// either failed.
inline void printRatioLine(const std::string& what, const std::string& anchor, double median,
                           double fastest, const std::string& goal) {
  if (median == 0) {
    std::printf("  %s / %s: no figure (a run failed); goal %s\n", what.c_str(), anchor.c_str(),
                goal.c_str());
    return;
  }
  std::printf("  %s / %s: %.4f (fastest %.4f); goal %s\n", what.c_str(), anchor.c_str(), median,
              fastest, goal.c_str());
}

}  // namespace merl::testing
