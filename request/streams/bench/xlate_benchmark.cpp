// AdeXlate of 4 KB host records (CCSID 37) to the workstation (code page 1252) through the fixed
// tables and through HLKNL, beside the anchor, glibc's iconv of the same bytes, in one run: five
// repetitions of each in random order, in wall time, and the ratios to iconv's with their goals.
//
// The table converter is made first, while HLKNL is not on the library path; then the path names
// its directory, and the converter of another pair is made through HLKNL.

#include <benchmark/benchmark.h>
#include <iconv.h>
#include <stdlib.h>

#include <cstdio>
#include <string>

#include "platform/base/merl_home.h"
#include "platform/testing/repetition_reporter.h"
#include "platform/text/iconv_open.h"
#include "request/ktxcreq.h"

namespace {

constexpr std::size_t kRecordSize = 4096;

// A record of workstation text: words, digits and punctuation.
const std::string& pcRecord() {
  static const std::string theRecord = [] {
    const std::string line = "CUSTOMER 004711 ANDERSEN, K.  PAID 1,234.56 ON 2024-05-31; OK. ";
    std::string pc;
    while (pc.size() < kRecordSize) pc += line;
    pc.resize(kRecordSize);
    return pc;
  }();
  return theRecord;
}

// The same record as host text.
std::string hostRecord() {
  std::string pc = pcRecord();
  iconv_t cd = merl::openIconv("CP037", "CP1252");
  std::string host(kRecordSize, '\0');
  char* in = pc.data();
  char* out = host.data();
  std::size_t inLeft = pc.size(), outLeft = host.size();
  iconv(cd, &in, &inLeft, &out, &outLeft);
  iconv_close(cd);
  return host;
}

const std::string& record() {
  static const std::string theRecord = hostRecord();
  return theRecord;
}

XCB tableXcb{}, hlknlXcb{};

// Converts the host record to workstation text through `xcb`'s converter: the time only counts
// when the converter answers 0 with the workstation record.
void adeXlate(benchmark::State& state, XCB& xcb) {
  std::string target(kRecordSize, '\0');
  uint16_t outLength = kRecordSize;
  const uint16_t rc = AdeXlate(1, record().data(), target.data(), kRecordSize, &outLength, &xcb);
  if (rc != 0 || target != pcRecord()) {
    state.SkipWithError(("AdeXlate answered " + std::to_string(rc) + " with " +
                         std::to_string(outLength) + " bytes, not the workstation text")
                            .c_str());
    return;
  }
  for (auto _ : state) {
    AdeXlate(1, record().data(), target.data(), kRecordSize, &outLength, &xcb);
    benchmark::DoNotOptimize(target.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kRecordSize));
}

void BM_AdeXlateTables(benchmark::State& state) { adeXlate(state, tableXcb); }
void BM_AdeXlateHlknl(benchmark::State& state) { adeXlate(state, hlknlXcb); }

void BM_Iconv(benchmark::State& state) {
  iconv_t cd = merl::openIconv("CP1252", "CP037");
  std::string target(kRecordSize, '\0');
  for (auto _ : state) {
    char* in = const_cast<char*>(record().data());
    char* out = target.data();
    std::size_t inLeft = kRecordSize, outLeft = kRecordSize;
    iconv(cd, &in, &inLeft, &out, &outLeft);
    benchmark::DoNotOptimize(target.data());
  }
  iconv_close(cd);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kRecordSize));
}

BENCHMARK(BM_Iconv)->UseRealTime();
BENCHMARK(BM_AdeXlateTables)->UseRealTime();
BENCHMARK(BM_AdeXlateHlknl)->UseRealTime();

// Makes the converter of `xcb`'s pair and tells whether it uses the tables.
bool usesTables(XCB& xcb) {
  std::string target(4, '\0');
  uint16_t outLength = 0;
  AdeXlate(1, "\xC1", target.data(), 1, &outLength, &xcb);
  return CvtCreate(xcb.pcCodePage, xcb.hostCcsid, nullptr)->tableMode != 0;
}

}  // namespace

int main(int argc, char** argv) {
  unsetenv("MERL_LIBPATH");
  tableXcb.pcCodePage = 1252;
  tableXcb.hostCcsid = 37;
  if (!usesTables(tableXcb)) {
    std::fprintf(stderr, "HLKNL was found without MERL_LIBPATH\n");
    return 1;
  }
  setenv("MERL_LIBPATH", (merl::programDir() / "connectivity").c_str(), 1);
  hlknlXcb.pcCodePage = 850;  // another pair; with HLKNL the workstation side is 1252 all the same
  hlknlXcb.hostCcsid = 37;
  if (usesTables(hlknlXcb)) {
    std::fprintf(stderr, "HLKNL could not be loaded from %s\n", getenv("MERL_LIBPATH"));
    return 1;
  }
  merl::testing::initializeInterleaved(&argc, argv);
  merl::testing::RepetitionReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.printRatioHeading();
  reporter.printRatio("AdeXlate through the tables", "BM_AdeXlateTables", "BM_Iconv",
                      "at least 1 (its time at most iconv's)");
  reporter.printRatio("AdeXlate through HLKNL", "BM_AdeXlateHlknl", "BM_Iconv",
                      "at least 1 (its time at most iconv's)");
  benchmark::Shutdown();
  return 0;
}
