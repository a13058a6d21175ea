#pragma once
// For benchmarks that time one whole transfer per iteration: the shortest time of the runs.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>

namespace merl::testing {

// Runs `body` (true when it succeeded) once per iteration of `state`, counts `bytes` processed
// per iteration and returns the shortest time in seconds; 0 after a failed run, which stops the
// benchmark with an error.
template <typename Body>
double bestSeconds(benchmark::State& state, double bytes, Body&& body) {
  double best = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    if (!body()) {
      state.SkipWithError("the transfer failed");
      return 0;
    }
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    best = best == 0 ? took.count() : std::min(best, took.count());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
  return best;
}

}  // namespace merl::testing
