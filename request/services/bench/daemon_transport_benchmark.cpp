// Get of a 10 MB member (125,000 records of 80 characters) through the daemon request transport
// against a stand-in daemon: a stand-in of the daemon's window in this process, answered by a
// host job of the simulated host, beside a memcpy of the same bytes through a 0x7000-byte shared
// block, in one run. It measures the requester's side of the transport alone; the road through
// the real daemon KTXCTCPD is merlsrv_transfer_bench's daemon-served row.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "common/daemon_blocks.h"
#include "hostsim/host_job.h"
#include "hostsim/host_job_requests.h"
#include "hostsim/user_spaces.h"
#include "request/ktxcreq.h"
#include "request/streams/member_transfer_hooks.h"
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

void BM_MemcpyThroughSharedBlock(benchmark::State& state) {
  auto* block = static_cast<char*>(
      VDEAllocNamedSharedMem("/SHAREMEM/bench block", merl::daemonblocks::kReplyBlockSize));
  std::string target(setup->text.size(), '\0');
  for (auto _ : state) {
    for (std::size_t at = 0; at < setup->text.size();) {
      const std::size_t n =
          std::min(merl::daemonblocks::kReplyBlockSize, setup->text.size() - at);
      std::memcpy(block, setup->text.data() + at, n);
      std::memcpy(target.data() + at, block, n);
      at += n;
    }
    benchmark::DoNotOptimize(target.data());
  }
  VDEFreeNamedSharedMem(block);
  state.SetBytesProcessed(state.iterations() * BenchMember::bytes());
}

BENCHMARK(BM_MemcpyThroughSharedBlock)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VdeGetFileFromAStandInDaemon)->Unit(benchmark::kMillisecond);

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
    benchmark::RunSpecifiedBenchmarks();
  }
  VDEExitProc(kAlias);
  return 0;
}
