#pragma once
// For benchmarks that time one whole transfer per iteration: the time of every run.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <vector>

namespace merl::testing {

// Runs `body` (true when it succeeded) once per iteration of `state`, counts `bytes` processed
// per iteration and returns the time of each run in seconds, shortest first; none after a failed
// run, which stops the benchmark with an error.
template <typename Body>
std::vector<double> runSeconds(benchmark::State& state, double bytes, Body&& body) {
  std::vector<double> times;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    if (!body()) {
      state.SkipWithError("the transfer failed");
      return {};
    }
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    times.push_back(took.count());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
  std::sort(times.begin(), times.end());
  return times;
}

// The shortest time of runSeconds; 0 after a failed run.
template <typename Body>
double bestSeconds(benchmark::State& state, double bytes, Body&& body) {
  const std::vector<double> times = runSeconds(state, bytes, body);
  return times.empty() ? 0 : times.front();
}

}  // namespace merl::testing
