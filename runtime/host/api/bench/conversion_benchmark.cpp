// Single-byte text conversion through the export, next to iconv called directly and a plain
// copy of the same bytes. Run by hand: build/release/bin/conversion_benchmark

#include <benchmark/benchmark.h>
#include <iconv.h>
#include <stdlib.h>

#include <cstring>
#include <string>
#include <vector>

#include "runtime/host/api/conversion_exports.h"

namespace {

constexpr U2 kHostCcsid = 37;

// Printable workstation text with line ends, `size` bytes and a terminating zero.
std::vector<char> workstationText(std::size_t size) {
  const std::string line = "The quick brown fox jumps over the lazy dog 0123456789 (ABC;xyz)\n";
  std::vector<char> text(size + 1, '\0');
  for (std::size_t i = 0; i < size; ++i) text[i] = line[i % line.size()];
  return text;
}

void exportConversion(benchmark::State& state) {
  unsetenv("MERL_ANSI_CODEPAGE");  // the workstation is code page 1252
  const std::size_t size = static_cast<std::size_t>(state.range(0));
  const std::vector<char> source = workstationText(size);
  std::vector<char> buffer(source.size());
  // The conversion works in place, so each round starts from a fresh copy (plainCopy's cost).
  for (auto _ : state) {
    std::memcpy(buffer.data(), source.data(), source.size());
    int rc =
        WVCR_Convert_String_To_Ccsid(buffer.data(), static_cast<int>(buffer.size()), kHostCcsid);
    if (rc != 0) state.SkipWithError("conversion failed");
    benchmark::DoNotOptimize(buffer.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
}

void iconvDirect(benchmark::State& state) {
  const std::size_t size = static_cast<std::size_t>(state.range(0));
  const std::vector<char> source = workstationText(size);
  std::vector<char> target(size);
  iconv_t cd = iconv_open("CP037", "CP1252");
  for (auto _ : state) {
    char* in = const_cast<char*>(source.data());
    char* out = target.data();
    std::size_t inLeft = size, outLeft = size;
    if (iconv(cd, &in, &inLeft, &out, &outLeft) == static_cast<std::size_t>(-1))
      state.SkipWithError("iconv failed");
    benchmark::DoNotOptimize(target.data());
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

constexpr int kOneMegabyte = 1 << 20;
constexpr int kFieldSize = 10;  // a host name or field

BENCHMARK(exportConversion)->Arg(kOneMegabyte)->Arg(kFieldSize);
BENCHMARK(iconvDirect)->Arg(kOneMegabyte)->Arg(kFieldSize);
BENCHMARK(plainCopy)->Arg(kOneMegabyte)->Arg(kFieldSize);

}  // namespace

BENCHMARK_MAIN();
