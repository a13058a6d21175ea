#pragma once
// For benchmarks that time whole pieces of work by the wall clock beside anchors of the same run:
// each round runs every case once, in the order the cases were added, so that a measured side
// and its anchor share whatever load the machine carries while the rounds go on. The figures are
// each case's fastest and median round; a ratio line sets a case's median against an anchor's
// (their speeds: the anchor's time over the case's) with the goal beside it.
//
//   merl::testing::InterleavedRuns runs;
//   runs.add("loopback TCP", [&] { return loopback(); });
//   runs.add("served GET", [&] { return get(); });
//   runs.run(5);
//   runs.printRatio("served GET", "served GET", "loopback TCP", "at least 0.01");

#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace merl::testing {

class InterleavedRuns {
 public:
  // Seconds of a case's runs; 0 when it has none.
  struct Figures {
    double fastest = 0;
    double median = 0;
  };

  // A case: `body` does the work once and returns true when it succeeded. What it needs
  // beforehand is made before the rounds, or by `prepare` before each of its runs, and what it
  // leaves is ended by `finish` after each, both outside the time.
  void add(std::string name, std::function<bool()> body, std::function<void()> prepare = {},
           std::function<void()> finish = {}) {
    cases_.push_back(
        {std::move(name), std::move(body), std::move(prepare), std::move(finish), {}, false});
  }

  // Runs `rounds` rounds, each case once a round. A case that fails is named on standard error
  // and not run again; its figures are left out. False when any case failed.
  bool run(int rounds) {
    loadBefore_ = loadAverage();
    for (int round = 0; round < rounds; ++round) {
      for (Case& c : cases_) {
        if (c.failed) continue;
        if (c.prepare) c.prepare();
        const auto start = std::chrono::steady_clock::now();
        const bool ok = c.body();
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        if (c.finish) c.finish();
        if (!ok) {
          std::fprintf(stderr, "%s failed in round %d\n", c.name.c_str(), round + 1);
          c.failed = true;
          c.seconds.clear();
          continue;
        }
        c.seconds.push_back(took.count());
      }
    }
    loadAfter_ = loadAverage();
    rounds_ = rounds;
    return std::none_of(cases_.begin(), cases_.end(), [](const Case& c) { return c.failed; });
  }

  Figures seconds(const std::string& name) const {
    for (const Case& c : cases_) {
      if (c.name != name || c.seconds.empty()) continue;
      std::vector<double> sorted = c.seconds;
      std::sort(sorted.begin(), sorted.end());
      return {sorted.front(), sorted[sorted.size() / 2]};
    }
    return {};
  }

  // Each case's wall time and, for `bytes` moved in a run, its MB/s: fastest and median.
  void printRates(const char* title, double bytes) const {
    std::printf("\n%-34s %10s %10s %10s %10s\n", title, "s fastest", "s median", "MB/s fast",
                "MB/s med");
    for (const Case& c : cases_) {
      const Figures f = seconds(c.name);
      if (f.median == 0) {
        std::printf("%-34s %10s\n", c.name.c_str(), "failed");
        continue;
      }
      std::printf("%-34s %10.4f %10.4f %10.1f %10.1f\n", c.name.c_str(), f.fastest, f.median,
                  bytes / 1e6 / f.fastest, bytes / 1e6 / f.median);
    }
  }

  // The heading of the ratio lines: how many rounds the medians are of, and the machine's load.
  void printRatioHeading() const {
    std::printf(
        "\nRatios of speed, medians of %d interleaved runs of wall time (load average %.1f before, "
        "%.1f after, on %u cores):\n",
        rounds_, loadBefore_, loadAfter_, std::thread::hardware_concurrency());
  }

  // One line: the speed of `subject` as a share of `anchor`'s, of the medians and of the fastest
  // runs, and the goal; nothing when either is not a case of these runs.
  void printRatio(const std::string& what, const std::string& subject, const std::string& anchor,
                  const std::string& goal) const {
    const auto added = [&](const std::string& name) {
      return std::any_of(cases_.begin(), cases_.end(),
                         [&](const Case& c) { return c.name == name; });
    };
    if (!added(subject) || !added(anchor)) return;
    const Figures s = seconds(subject);
    const Figures a = seconds(anchor);
    if (s.median == 0 || a.median == 0) {
      std::printf("  %s / %s: no figure (a run failed); goal %s\n", what.c_str(), anchor.c_str(),
                  goal.c_str());
      return;
    }
    std::printf("  %s / %s: %.4f (fastest %.4f); goal %s\n", what.c_str(), anchor.c_str(),
                a.median / s.median, a.fastest / s.fastest, goal.c_str());
  }

 private:
  struct Case {
    std::string name;
    std::function<bool()> body;
    std::function<void()> prepare;
    std::function<void()> finish;
    std::vector<double> seconds;
    bool failed;
  };

  static double loadAverage() {
    double load[3] = {};
    return getloadavg(load, 3) > 0 ? load[0] : 0;
  }

  std::vector<Case> cases_;
  int rounds_ = 0;
  double loadBefore_ = 0, loadAfter_ = 0;
};

}  // namespace merl::testing
