// Get of a 10 MB member (125,000 records of 80 characters) through the daemon request transport
// against a stand-in daemon: a stand-in of the daemon's window in this process, answered by a
// host job of the simulated host, beside a loopback TCP transfer of the same bytes, in one run of
// wall time, five runs of each. It measures the requester's side of the transport alone; the
// variant through the real daemon KTXCTCPD is merlsrv_transfer_bench's daemon-served row.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "hostsim/model/host_job.h"
#include "hostsim/requests/host_job_requests.h"
#include "hostsim/programs/user_spaces.h"
#include "platform/testing/loopback_pair.h"
#include "platform/testing/repetition_reporter.h"
#include "request/ktxcreq.h"
#include "request/streams/transfer/member_transfer_hooks.h"
#include "request/testing/bench_member.h"
#include "request/testing/daemon_served_server.h"
#include "request/testing/fake_daemon_window.h"

namespace {

namespace fs = std::filesystem;

using merl::request::testing::BenchMember;

constexpr std::uint32_t kDataOnly = 0x400;
constexpr char kAlias[] = "BENCHSRV";

BenchMember* setup = nullptr;

// The member's format is not what is measured.
std::uint16_t noFileInfo(const char*, const char*, std::uint32_t, char*, std::uint16_t) {
  return 1;
}

void BM_VdeGetFileFromAStandInDaemon(benchmark::State& state) {
  std::string local = (setup->dir / "got.txt").string();
  for (auto _ : state) {
    if (VDEGetFile(kAlias, BenchMember::kMember, local.data(), kDataOnly, nullptr) != 0)
      state.SkipWithError("get failed");
  }
  state.SetBytesProcessed(state.iterations() * BenchMember::bytes());
}

void BM_LoopbackTransfer(benchmark::State& state) {
  const merl::testing::LoopbackPair pair;
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(setup->text.data());
  for (auto _ : state)
    if (!pair.transfer({bytes, setup->text.size()})) state.SkipWithError("loopback failed");
  state.SetBytesProcessed(state.iterations() * BenchMember::bytes());
}

// Both the same number of iterations, one whole transfer each, five times.
void transfer(benchmark::internal::Benchmark* b) {
  b->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(5);
}

BENCHMARK(BM_LoopbackTransfer)->Apply(transfer);
BENCHMARK(BM_VdeGetFileFromAStandInDaemon)->Apply(transfer);

}  // namespace

int main(int argc, char** argv) {
  BenchMember member("daemon-transport-bench");
  if (!member.ok()) return 1;
  setup = &member;
  merl::hostsim::UserSpaces spaces;
  merl::hostsim::HostJobRequests job(*member.model,
                                     merl::hostsim::startJob(*member.model, member.alice, "MERLSRV"));
  if (merl::request::testing::registerDaemonServed(kAlias) != 0) return 1;
  {
    merl::request::MemberTransferHooksOverride hooks;
    merl::request::memberTransferHooks().vdeGetFileInfo = noFileInfo;
    merl::request::testing::FakeDaemonWindow daemon(job, spaces);
    std::printf("Measured against a stand-in daemon in this process, not KTXCTCPD.\n");
    benchmark::Initialize(&argc, argv);
    merl::testing::RepetitionReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatioHeading();
    reporter.printRatio("10 MB get through the stand-in daemon", "BM_VdeGetFileFromAStandInDaemon",
                        "BM_LoopbackTransfer",
                        "none against loopback (the daemon-served GET's, at least 0.5 of direct "
                        "host calls, is merlsrv_transfer_bench's)");
  }
  VDEExitProc(kAlias);
  return 0;
}
