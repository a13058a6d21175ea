// Text conversion through the exports beside its anchors, measured side by side in one run:
// single-byte fields of 10 and 80 bytes beside a bare iconv() call on the same bytes (converter
// opened beforehand), 1 MB of single-byte text beside memcpy of the same buffer, threads
// converting different texts at once beside one thread, and a field of a mixed single- and
// double-byte host code page (converted by iconv in the conversion library) for reference.
// Five repetitions of each in random order (unless the command line says otherwise), so that a
// change of the machine's load during the run falls on the measured sides and their anchors
// alike; after the table the program prints these figures as ratios of the repetitions' medians
// in CPU time, with their goals, the 1 MB text's ratio to memcpy last.

#include <benchmark/benchmark.h>
#include <iconv.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "platform/testing/repetition_reporter.h"
#include "platform/text/iconv_open.h"
#include "runtime/host/api/conversion_exports.h"

namespace {

constexpr U2 kHostCcsid = 37;
constexpr U2 kOtherHostCcsid = 273;
constexpr U2 kMixedHostCcsid = 5035;  // single-byte text in a mixed double-byte host code page
constexpr int kShortField = 10;       // a host or member name
constexpr int kRecordField = 80;      // a source record
constexpr int kOneMegabyte = 1 << 20;

// Printable workstation text, `size` bytes from `offset` on in a repeated line, and a
// terminating zero.
std::vector<char> workstationText(std::size_t size, std::size_t offset = 0) {
  const std::string line = "The quick brown fox jumps over the lazy dog 0123456789 (ABC;xyz)\n";
  std::vector<char> text(size + 1, '\0');
  for (std::size_t i = 0; i < size; ++i) text[i] = line[(offset + i) % line.size()];
  return text;
}

// Converts the text in place through the exports, to the host and back on alternate rounds, so
// that every round is one export call on the same bytes and the text stays valid.
void convertBackAndForth(benchmark::State& state, std::vector<char>& text, U2 ccsid) {
  const int bufferSize = static_cast<int>(text.size());
  bool toHost = true;
  for (auto _ : state) {
    int rc = toHost ? WVCR_Convert_String_To_Ccsid(text.data(), bufferSize, ccsid)
                    : WVCR_Convert_String_From_Ccsid(text.data(), bufferSize, ccsid);
    if (rc != 0) state.SkipWithError("conversion failed");
    toHost = !toHost;
    benchmark::DoNotOptimize(text.data());
    benchmark::ClobberMemory();
  }
}

void exportConversion(benchmark::State& state) {
  const std::size_t size = static_cast<std::size_t>(state.range(0));
  std::vector<char> text = workstationText(size);
  convertBackAndForth(state, text, kHostCcsid);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
}

void mixedExportConversion(benchmark::State& state) {
  const std::size_t size = static_cast<std::size_t>(state.range(0));
  std::vector<char> text = workstationText(size);
  convertBackAndForth(state, text, kMixedHostCcsid);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
}

void iconvDirect(benchmark::State& state) {
  const std::size_t size = static_cast<std::size_t>(state.range(0));
  const std::vector<char> source = workstationText(size);
  std::vector<char> target(size);
  iconv_t cd = merl::openIconv("CP037", "CP1252");
  for (auto _ : state) {
    char* in = const_cast<char*>(source.data());
    char* out = target.data();
    std::size_t inLeft = size, outLeft = size;
    if (iconv(cd, &in, &inLeft, &out, &outLeft) == static_cast<std::size_t>(-1))
      state.SkipWithError("iconv failed");
    benchmark::DoNotOptimize(target.data());
    benchmark::ClobberMemory();
  }
  iconv_close(cd);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
}

void plainCopy(benchmark::State& state) {
  const std::size_t size = static_cast<std::size_t>(state.range(0));
  const std::vector<char> source = workstationText(size);
  std::vector<char> target(size);
  for (auto _ : state) {
    std::memcpy(target.data(), source.data(), size);
    benchmark::DoNotOptimize(target.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
}

// Every thread converts a text of its own, the even ones to one host CCSID and the odd ones to
// another.
void threadsConverting(benchmark::State& state) {
  const auto thread = static_cast<std::size_t>(state.thread_index());
  std::vector<char> text = workstationText(static_cast<std::size_t>(state.range(0)), 7 * thread);
  text.reserve(4096);  // far from the other threads' texts: no cache line shared between them
  convertBackAndForth(state, text, thread % 2 ? kOtherHostCcsid : kHostCcsid);
  state.SetItemsProcessed(state.iterations());
}

BENCHMARK(exportConversion)->Arg(kShortField)->Arg(kRecordField)->Arg(kOneMegabyte);
BENCHMARK(iconvDirect)->Arg(kShortField)->Arg(kRecordField)->Arg(kOneMegabyte);
BENCHMARK(plainCopy)->Arg(kOneMegabyte);
BENCHMARK(mixedExportConversion)->Arg(kRecordField);

unsigned threadCount() { return std::clamp(std::thread::hardware_concurrency(), 1u, 8u); }

// Keeps each benchmark's result, the median where the runs were repeated, for the figures.
class FigureReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.error_occurred) continue;
      const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
      if (run.run_type == Run::RT_Aggregate && !median) continue;
      Result& result = results_[key(run.run_name.function_name, run.run_name.args, run.threads)];
      if (result.median && !median) continue;
      result = {median,
                run.repetitions,
                run.GetAdjustedCPUTime(),
                run.GetAdjustedRealTime(),
                counter(run, "bytes_per_second"),
                counter(run, "items_per_second")};
    }
  }

  void printFigures() const {
    double load[3] = {};
    getloadavg(load, 3);
    std::printf("\nFigures (%s; load average now %.1f %.1f %.1f on %u cores):\n",
                repetitionNote().c_str(), load[0], load[1], load[2],
                std::thread::hardware_concurrency());
    for (int size : {kShortField, kRecordField}) {
      const Result* conversion = find("exportConversion", size, 1);
      const Result* iconv = find("iconvDirect", size, 1);
      if (!conversion || !iconv) continue;
      std::printf(
          "  %d-byte field: export %.1f ns, bare iconv() %.1f ns: %.2f of iconv's time "
          "(aim: at most 1)\n",
          size, conversion->cpuTime, iconv->cpuTime, conversion->cpuTime / iconv->cpuTime);
    }
    const Result* one = find("threadsConverting", kRecordField, 1);
    const Result* many = find("threadsConverting", kRecordField, threadCount());
    if (one && many) {
      const double times = many->itemsPerSecond / one->itemsPerSecond;
      std::printf(
          "  %u threads on %u cores, %d-byte fields, two CCSID pairs: %.2f times one thread's "
          "throughput, %.2f per thread (aim: at least 0.75)\n",
          threadCount(), std::thread::hardware_concurrency(), kRecordField, times,
          times / threadCount());
      // What the threads were given by the machine: on a busy machine fewer cores than threads.
      std::printf(
          "    CPU time per conversion %.1f ns with %u threads, %.1f ns with one; the %u threads "
          "ran on %.2f cores on average\n",
          many->cpuTime, threadCount(), one->cpuTime, threadCount(),
          many->cpuTime / many->realTime);
    }
    if (const Result* mixed = find("mixedExportConversion", kRecordField, 1))
      std::printf("  %d-byte field of a mixed host code page (through iconv): %.1f ns\n",
                  kRecordField, mixed->cpuTime);
    const Result* large = find("exportConversion", kOneMegabyte, 1);
    const Result* copy = find("plainCopy", kOneMegabyte, 1);
    if (large && copy)
      std::printf(
          "  1 MB single-byte text: export %.2f GB/s, memcpy %.2f GB/s: %.2f of memcpy's speed "
          "(goal: at least 0.5)\n",
          large->bytesPerSecond / 1e9, copy->bytesPerSecond / 1e9,
          large->bytesPerSecond / copy->bytesPerSecond);
  }

 private:
  struct Result {
    bool median = false;
    std::int64_t repetitions = 1;
    double cpuTime = 0;   // per iteration, in the benchmark's time unit (ns), all threads' sum
    double realTime = 0;  // per iteration
    double bytesPerSecond = 0;
    double itemsPerSecond = 0;
  };

  static std::string key(const std::string& function, const std::string& args, int threads) {
    return function + "/" + args + "@" + std::to_string(threads);
  }

  static double counter(const Run& run, const char* name) {
    auto it = run.counters.find(name);
    return it == run.counters.end() ? 0 : static_cast<double>(it->second);
  }

  const Result* find(const char* function, int arg, unsigned threads) const {
    auto it = results_.find(key(function, std::to_string(arg), static_cast<int>(threads)));
    return it == results_.end() ? nullptr : &it->second;
  }

  std::string repetitionNote() const {
    std::int64_t repetitions = 1;
    for (const auto& [name, result] : results_)
      repetitions = std::max(repetitions, result.repetitions);
    return repetitions > 1 ? "medians of " + std::to_string(repetitions) + " runs" : "single runs";
  }

  std::map<std::string, Result> results_;
};

}  // namespace

int main(int argc, char** argv) {
  unsetenv("MERL_ANSI_CODEPAGE");  // the workstation is code page 1252
  merl::testing::initializeInterleaved(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RegisterBenchmark("threadsConverting", threadsConverting)
      ->Arg(kRecordField)
      ->Threads(1)
      ->Threads(static_cast<int>(threadCount()))
      ->UseRealTime();
  FigureReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.printFigures();
  benchmark::Shutdown();
  return 0;
}
