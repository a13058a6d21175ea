// A workstation file of 50 MB read line by line with AdeLocalReadRecord in record mode, beside the
// anchor, a plain buffered read of the same lines with the C library's getline, in one run: five
// repetitions of each in random order, in wall time, and the ratio of the two with its goal.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/testing/repetition_reporter.h"
#include "request/streams/local/local_server.h"
#include "request/streams/transport/adecb.h"

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kFileSize = 50u << 20;
constexpr char kLine[] =
    "000100231001      CUSTOMER 004711 ANDERSEN, K.  PAID 1,234.56 ON 2024-05-31\r\n";
constexpr std::size_t kLines = kFileSize / (sizeof kLine - 1);

std::string file;

void BM_AdeLocalReadRecord(benchmark::State& state) {
  char buffer[256];
  for (auto _ : state) {
    ADECB stream;
    stream.opcode = 1;
    if (merl::request::AdeLocalOpenRead(file.c_str(), nullptr, 0, nullptr, 0, nullptr, &stream))
      std::abort();
    std::size_t lines = 0;
    std::uint16_t length = 0;
    while (merl::request::AdeLocalReadRecord(&stream, buffer, sizeof buffer, &length) == 0) ++lines;
    merl::request::AdeLocalClose(&stream);
    if (lines != kLines) state.SkipWithError("not every line was read");
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kFileSize));
}

void BM_PlainGetline(benchmark::State& state) {
  char* line = nullptr;
  std::size_t room = 0;
  for (auto _ : state) {
    std::FILE* in = std::fopen(file.c_str(), "rbe");
    std::size_t lines = 0;
    while (::getline(&line, &room, in) > 0) ++lines;
    std::fclose(in);
    if (lines != kLines) state.SkipWithError("not every line was read");
  }
  std::free(line);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kFileSize));
}

BENCHMARK(BM_PlainGetline)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(BM_AdeLocalReadRecord)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  char dirTemplate[] = "/tmp/local-read-benchXXXXXX";
  const fs::path dir = ::mkdtemp(dirTemplate);
  file = (dir / "big.txt").string();
  {
    std::ofstream out(file, std::ios::binary);
    for (std::size_t i = 0; i < kLines; ++i) out << kLine;
  }
  merl::testing::initializeInterleaved(&argc, argv);
  merl::testing::RepetitionReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.printRatioHeading();
  reporter.printRatio("record-mode local read", "BM_AdeLocalReadRecord", "BM_PlainGetline",
                      "at least 0.8 (its time at most 1.25 times getline's)");
  benchmark::Shutdown();
  fs::remove_all(dir);
  return 0;
}
