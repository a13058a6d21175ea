#pragma once
// For benchmarks that time whole pieces of work by the wall clock beside anchors of the same run:
// each round runs every case once, in the order the cases were added, so that a measured side
// and its anchor share whatever load the machine carries while the rounds go on. The figures are
// each case's fastest and median round; a ratio line sets a case's speed against an anchor's
// (the anchor's time over the case's), each round's case against the anchor of that round, with
// the goal beside it.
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

#include "platform/testing/ratio_line.h"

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
    const Case* c = find(name);
    if (c == nullptr || c->seconds.empty()) return {};
    std::vector<double> sorted = c->seconds;
    std::sort(sorted.begin(), sorted.end());
    return {sorted.front(), sorted[sorted.size() / 2]};
  }

  // Each case's wall time and, for `bytes` moved in a run, its MB/s: fastest and median. The cases
  // named in `moveNone` do not move those bytes: their MB/s is left out.
  void printRates(const char* title, double bytes,
                  const std::vector<std::string>& moveNone = {}) const {
    std::printf("\n%-34s %10s %10s %10s %10s\n", title, "s fastest", "s median", "MB/s fast",
                "MB/s med");
    for (const Case& c : cases_) {
      const Figures f = seconds(c.name);
      if (f.median == 0) {
        std::printf("%-34s %10s\n", c.name.c_str(), "failed");
        continue;
      }
      if (std::find(moveNone.begin(), moveNone.end(), c.name) != moveNone.end()) {
        std::printf("%-34s %10.4f %10.4f\n", c.name.c_str(), f.fastest, f.median);
        continue;
      }
      std::printf("%-34s %10.4f %10.4f %10.1f %10.1f\n", c.name.c_str(), f.fastest, f.median,
                  bytes / 1e6 / f.fastest, bytes / 1e6 / f.median);
    }
  }

  // The heading of the ratio lines: how many rounds the medians are of, and the machine's load.
  void printRatioHeading() const {
    std::printf(
        "\nRatios of speed, medians of the shares of %d interleaved rounds of wall time (load "
        "average %.1f before, %.1f after, on %u cores):\n",
        rounds_, loadBefore_, loadAfter_, std::thread::hardware_concurrency());
  }

  // One line: the speed of `subject` as a share of `anchor`'s, the median of the rounds' own
  // shares (each round's anchor over the same round's subject) and that of the fastest runs, and
  // the goal; nothing when either is not a case of these runs.
  void printRatio(const std::string& what, const std::string& subject, const std::string& anchor,
                  const std::string& goal) const {
    const Case* s = find(subject);
    const Case* a = find(anchor);
    if (s == nullptr || a == nullptr) return;
    // A case that failed has no rounds; the others have one each.
    std::vector<double> shares;
    for (std::size_t round = 0; round < std::min(s->seconds.size(), a->seconds.size()); ++round)
      shares.push_back(a->seconds[round] / s->seconds[round]);
    std::sort(shares.begin(), shares.end());
    const Figures sf = seconds(subject), af = seconds(anchor);
    printRatioLine(what, anchor, shares.empty() ? 0 : shares[shares.size() / 2],
                   shares.empty() ? 0 : af.fastest / sf.fastest, goal);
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

  const Case* find(const std::string& name) const {
    for (const Case& c : cases_)
      if (c.name == name) return &c;
    return nullptr;
  }

  static double loadAverage() {
    double load[3] = {};
    return getloadavg(load, 3) > 0 ? load[0] : 0;
  }

  std::vector<Case> cases_;
  int rounds_ = 0;
  double loadBefore_ = 0, loadAfter_ = 0;
};

}  // namespace merl::testing
