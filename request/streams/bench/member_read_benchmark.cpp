// A member of 100,000 lines read in record mode with AdeRead over a host server job of the
// simulated host behind its real IPC channel, beside bare IpcRead calls that take the same
// records from the same channel without translating or checking them, and a loopback TCP
// transfer of the member's bytes, in one run of wall time, five runs of each. Each iteration
// opens the member (the job builds its answer) and reads it to the end.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "hostsim/base/data_files.h"
#include "hostsim/model/host_model.h"
#include "platform/ktxcglob/ipc_channel.h"
#include "platform/ktxcglob/shared_data.h"
#include "platform/testing/loopback_pair.h"
#include "platform/testing/repetition_reporter.h"
#include "request/ktxcreq.h"
#include "request/streams/transport/adecb.h"
#include "request/testing/host_job_channel.h"

namespace {

namespace fs = std::filesystem;

constexpr int kLines = 100000;
constexpr char kMember[] = "MYLIB/QTXTSRC(BIG)";
constexpr std::uint32_t kDataOnly = 0x400;

std::string memberText;
std::unique_ptr<merl::hostsim::HostModel> model;
std::unique_ptr<merl::request::testing::HostJobChannel> channel;

ADECB* openMember() {
  ADECB* stream = nullptr;
  if (AdeOpen("MERLHOST", 1, kDataOnly, const_cast<char*>(kMember), &stream) != 0) std::abort();
  return stream;
}

void BM_AdeReadRecordMode(benchmark::State& state) {
  char buffer[256];
  for (auto _ : state) {
    ADECB* stream = openMember();
    int lines = 0;
    std::uint16_t length = 0;
    while (AdeRead(stream, buffer, sizeof buffer, &length) == 0) ++lines;
    AdeClose(stream);
    if (lines != kLines) state.SkipWithError("not every line was read");
  }
  state.SetItemsProcessed(state.iterations() * kLines);
}

void BM_BareIpcRead(benchmark::State& state) {
  char buffer[4098];
  for (auto _ : state) {
    ADECB* stream = openMember();
    int records = 0;
    for (;;) {
      int length = sizeof buffer;
      int reply = 0;
      if (IpcRead(stream->channel, buffer, &length, &reply) != 0 || length == 0) break;
      ++records;
    }
    AdeClose(stream);
    if (records != kLines + 1) state.SkipWithError("not every record was read");
  }
  state.SetItemsProcessed(state.iterations() * kLines);
}

void BM_LoopbackTransfer(benchmark::State& state) {
  const merl::testing::LoopbackPair pair;
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(memberText.data());
  for (auto _ : state)
    if (!pair.transfer({bytes, memberText.size()})) state.SkipWithError("loopback failed");
  state.SetItemsProcessed(state.iterations() * kLines);
}

// Every benchmark the same number of iterations, one whole member each, five times.
void wholeMember(benchmark::internal::Benchmark* b) {
  b->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(5);
}

BENCHMARK(BM_LoopbackTransfer)->Apply(wholeMember);
BENCHMARK(BM_AdeReadRecordMode)->Apply(wholeMember);
BENCHMARK(BM_BareIpcRead)->Apply(wholeMember);

}  // namespace

int main(int argc, char** argv) {
  char dirTemplate[] = "/tmp/member-read-benchXXXXXX";
  const fs::path dir = ::mkdtemp(dirTemplate);
  setenv("MERL_HOME", (dir / "home").c_str(), 1);
  setenv("MERL_SHM_DIR", (dir / "shm").c_str(), 1);
  fs::create_directories(dir / "data/libraries/MYLIB/QTXTSRC");
  for (int i = 0; i < kLines; ++i)
    memberText += "000100231001      CUSTOMER 004711 ANDERSEN, K.  PAID 1,234.56 ON 2024-05-31\n";
  merl::hostsim::writeAtomically(dir / "data/libraries/MYLIB/QTXTSRC/BIG.TXT", memberText,
                                 1700000000);
  model = std::make_unique<merl::hostsim::HostModel>(dir / "data");
  channel = std::make_unique<merl::request::testing::HostJobChannel>(*model);
  // One read first, so that neither side pays for the first touch of the member and the channel.
  ADECB* stream = openMember();
  AdeClose(stream);
  benchmark::Initialize(&argc, argv);
  merl::testing::RepetitionReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.printRatioHeading();
  reporter.printRatio("record-mode read", "BM_AdeReadRecordMode", "BM_LoopbackTransfer",
                      "none (a reference)");
  reporter.printRatio("record-mode read", "BM_AdeReadRecordMode", "BM_BareIpcRead",
                      "at least 0.5, as the classic GET's");
  channel->stop();
  channel.reset();
  model.reset();
  fs::remove_all(dir);
  return 0;
}
