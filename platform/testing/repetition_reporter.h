#pragma once
// For benchmarks that print their figures beside anchors of the same run: the console report as
// usual, and the real time of every repetition of each benchmark kept, so that the minimum and
// the median can be set against an anchor's.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace merl::testing {

class RepetitionReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs)
      if (!run.error_occurred && run.run_type == Run::RT_Iteration)
        seconds_[run.run_name.function_name].push_back(
            run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit));
  }

  // The minimum and the median time of one iteration of the benchmark `function`, in seconds;
  // {0, 0} when no repetition of it ran without error.
  std::pair<double, double> minMedian(const std::string& function) {
    std::vector<double>& times = seconds_[function];
    if (times.empty()) return {0, 0};
    std::sort(times.begin(), times.end());
    return {times.front(), times[times.size() / 2]};
  }

 private:
  std::map<std::string, std::vector<double>> seconds_;
};

}  // namespace merl::testing
