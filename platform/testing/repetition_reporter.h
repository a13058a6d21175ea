#pragma once
// For benchmarks that print their figures beside anchors of the same run: the console report as
// usual, and the real time of every repetition of each benchmark kept, so that the minimum and
// the median can be set against an anchor's.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace merl::testing {

class RepetitionReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs)
      if (!run.error_occurred && run.run_type == Run::RT_Iteration)
        seconds_[key(run)].push_back(run.GetAdjustedRealTime() /
                                     benchmark::GetTimeUnitMultiplier(run.time_unit));
  }

  // The minimum and the median time of one iteration of the benchmark `function` (with
  // "/argument" after it for a benchmark run with one), in seconds; {0, 0} when no repetition of
  // it ran without error.
  std::pair<double, double> minMedian(const std::string& function) {
    std::vector<double>& times = seconds_[function];
    if (times.empty()) return {0, 0};
    std::sort(times.begin(), times.end());
    return {times.front(), times[times.size() / 2]};
  }

  // One line of the figures that end a benchmark's output: the speed of `subject` as a ratio of
  // its `anchor`'s, both of the same work in the same run (the anchor's median time over the
  // subject's), with the goal beside it.
  void printRatio(const char* what, const std::string& subject, const std::string& anchor,
                  const char* goal) {
    const auto [subjectMin, subjectMedian] = minMedian(subject);
    const auto [anchorMin, anchorMedian] = minMedian(anchor);
    if (subjectMedian == 0 || anchorMedian == 0) {
      std::printf("  %s: no figure (a run failed)\n", what);
      return;
    }
    std::printf("  %s: %.3f of %s's speed (fastest runs %.3f); goal %s\n", what,
                anchorMedian / subjectMedian, anchor.c_str(), anchorMin / subjectMin, goal);
  }

  // The heading of those lines: how many runs the medians are of, and the machine's load.
  void printRatioHeading() const {
    std::size_t runs = 0;
    for (const auto& [name, times] : seconds_) runs = std::max(runs, times.size());
    double load[3] = {};
    getloadavg(load, 3);
    std::printf(
        "\nRatios to the anchors, medians of %zu runs of wall time (load average %.1f %.1f "
        "%.1f on %u cores):\n",
        runs, load[0], load[1], load[2], std::thread::hardware_concurrency());
  }

 private:
  static std::string key(const Run& run) {
    return run.run_name.args.empty() ? run.run_name.function_name
                                     : run.run_name.function_name + "/" + run.run_name.args;
  }

  std::map<std::string, std::vector<double>> seconds_;
};

}  // namespace merl::testing
