#pragma once
// For the benchmarks of work done in this process alone (conversions, translations, local reads):
// google benchmark's runs, repeated five times in random order unless the command line says
// otherwise, so that the repetitions of a measured side and of its anchor interleave; the console
// report as usual, and each benchmark's wall time of every repetition kept, so that its ratio to
// an anchor of the same run can be printed with its goal. The benchmarks are registered with
// UseRealTime(), so that their iterations are counted by the wall clock too.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/testing/ratio_line.h"

namespace merl::testing {

// benchmark::Initialize with five repetitions in random order ahead of the command line's own
// flags, which win. argc and argv then hold what it did not recognise.
inline void initializeInterleaved(int* argc, char** argv) {
  static std::string repetitions = "--benchmark_repetitions=5";
  static std::string interleaving = "--benchmark_enable_random_interleaving=true";
  static std::vector<char*> args;
  args = {argv[0], repetitions.data(), interleaving.data()};
  args.insert(args.end(), argv + 1, argv + *argc);
  int count = static_cast<int>(args.size());
  args.push_back(nullptr);
  benchmark::Initialize(&count, args.data());
  std::copy(args.begin(), args.begin() + count, argv);
  argv[count] = nullptr;
  *argc = count;
}

class RepetitionReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs)
      if (!run.error_occurred && run.run_type == Run::RT_Iteration)
        seconds_[key(run)].push_back(run.GetAdjustedRealTime() /
                                     benchmark::GetTimeUnitMultiplier(run.time_unit));
  }

  // The minimum and the median wall time of one iteration of the benchmark `function` (with
  // "/argument" after it for a benchmark run with one, and "/threads:N" for one run on threads),
  // in seconds; {0, 0} when no repetition of it ran without error.
  std::pair<double, double> minMedian(const std::string& function) {
    std::vector<double>& times = seconds_[function];
    if (times.empty()) return {0, 0};
    std::sort(times.begin(), times.end());
    return {times.front(), times[times.size() / 2]};
  }

  // One line: the speed of `subject` as a ratio of its `anchor`'s, both of the same work in the
  // same run (the anchor's median wall time over the subject's), with the goal beside it.
  void printRatio(const std::string& what, const std::string& subject, const std::string& anchor,
                  const std::string& goal) {
    const auto [subjectMin, subjectMedian] = minMedian(subject);
    const auto [anchorMin, anchorMedian] = minMedian(anchor);
    const bool ran = subjectMedian != 0 && anchorMedian != 0;
    printRatioLine(what, anchor, ran ? anchorMedian / subjectMedian : 0,
                   ran ? anchorMin / subjectMin : 0, goal);
  }

  // The heading of those lines: how many repetitions the medians are of, and the machine's load.
  void printRatioHeading() const {
    std::size_t runs = 0;
    for (const auto& [name, times] : seconds_) runs = std::max(runs, times.size());
    double load[3] = {};
    getloadavg(load, 3);
    std::printf(
        "\nRatios of speed, medians of %zu repetitions of wall time in random order (load average "
        "%.1f on %u cores):\n",
        runs, load[0], std::thread::hardware_concurrency());
  }

 private:
  static std::string key(const Run& run) {
    std::string name = run.run_name.function_name;
    for (const std::string* part : {&run.run_name.args, &run.run_name.threads})
      if (!part->empty()) name += "/" + *part;
    return name;
  }

  std::map<std::string, std::vector<double>> seconds_;
};

}  // namespace merl::testing
