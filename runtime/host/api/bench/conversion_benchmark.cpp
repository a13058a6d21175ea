// Text conversion through the exports beside its anchors, measured side by side in one run:
// single-byte fields of 10 and 80 bytes beside a bare iconv() call on the same bytes (converter
// opened beforehand), 1 MB of single-byte text beside memcpy of the same buffer, threads
// converting different texts at once beside one thread, and a field of a mixed single- and
// double-byte host code page (converted by iconv in the conversion library) for reference.
// Five repetitions of each in random order (unless the command line says otherwise), so that a
// change of the machine's load during the run falls on the measured sides and their anchors
// alike; after the table the program prints these figures as ratios of the repetitions' medians
// in wall time, with their goals, the 1 MB text's ratio to memcpy last.

#include <benchmark/benchmark.h>
#include <iconv.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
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

BENCHMARK(exportConversion)->Arg(kShortField)->Arg(kRecordField)->Arg(kOneMegabyte)->UseRealTime();
BENCHMARK(iconvDirect)->Arg(kShortField)->Arg(kRecordField)->Arg(kOneMegabyte)->UseRealTime();
BENCHMARK(plainCopy)->Arg(kOneMegabyte)->UseRealTime();
BENCHMARK(mixedExportConversion)->Arg(kRecordField)->UseRealTime();

unsigned threadCount() { return std::clamp(std::thread::hardware_concurrency(), 1u, 8u); }

void printRatios(merl::testing::RepetitionReporter& reporter) {
  reporter.printRatioHeading();
  for (int size : {kShortField, kRecordField}) {
    const std::string field = std::to_string(size);
    reporter.printRatio(field + "-byte field through the export", "exportConversion/" + field,
                        "iconvDirect/" + field, "at least 1 (its time at most bare iconv's)");
  }
  // A conversion's time per thread of a run on threads is the run's wall time over all threads'
  // conversions: the ratio is the threads' throughput as a multiple of one thread's.
  const std::string threads = std::to_string(threadCount());
  char goal[64];
  std::snprintf(goal, sizeof goal, "at least %.2f (0.75 a thread)", 0.75 * threadCount());
  reporter.printRatio(threads + " threads, two CCSID pairs",
                      "threadsConverting/" + std::to_string(kRecordField) + "/threads:" + threads,
                      "threadsConverting/" + std::to_string(kRecordField) + "/threads:1", goal);
  const std::string megabyte = std::to_string(kOneMegabyte);
  reporter.printRatio("1 MB single-byte text through the export", "exportConversion/" + megabyte,
                      "plainCopy/" + megabyte, "at least 0.5");
}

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
  merl::testing::RepetitionReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  printRatios(reporter);
  benchmark::Shutdown();
  return 0;
}
