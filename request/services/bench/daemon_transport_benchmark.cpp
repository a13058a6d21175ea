// Get of a 10 MB member (125,000 records of 80 characters) through the daemon request transport
// and a stand-in of the daemon's window answered by a host job of the simulated host, beside a
// memcpy of the same bytes through a 0x7000-byte shared block, in one run.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "common/daemon_blocks.h"
#include "hostsim/data_files.h"
#include "hostsim/host_job.h"
#include "hostsim/host_job_requests.h"
#include "hostsim/host_model.h"
#include "hostsim/user_spaces.h"
#include "request/ktxcreq.h"
#include "request/streams/member_transfer_hooks.h"
#include "request/testing/daemon_served_server.h"
#include "request/testing/fake_daemon_window.h"

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kRecords = 125000;
constexpr std::size_t kLineSize = 80;
constexpr std::uint32_t kDataOnly = 0x400;
constexpr char kAlias[] = "BENCHSRV";
constexpr char kMember[] = "MYLIB/QTXTSRC(BIG)";

struct Setup {
  fs::path dir;
  std::string text;
};
Setup* setup = nullptr;

std::string memberText() {
  std::string text;
  for (std::size_t i = 0; i < kRecords; ++i) {
    std::string line = "       MOVE CUSTOMER-" + std::to_string(i) + " TO WS-RECORD.   * ";
    line.resize(kLineSize, static_cast<char>('A' + i % 26));
    text += line + (i + 1 < kRecords ? "\n" : "");
  }
  return text;
}

std::int64_t memberBytes() { return static_cast<std::int64_t>(kRecords * kLineSize); }

// The member's format is not what is measured.
std::uint16_t noFileInfo(const char*, const char*, std::uint32_t, char*, std::uint16_t) {
  return 1;
}

void BM_VdeGetFile(benchmark::State& state) {
  std::string local = (setup->dir / "got.txt").string();
  for (auto _ : state) {
    if (VDEGetFile(kAlias, kMember, local.data(), kDataOnly, nullptr) != 0)
      state.SkipWithError("get failed");
  }
  state.SetBytesProcessed(state.iterations() * memberBytes());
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
  state.SetBytesProcessed(state.iterations() * memberBytes());
}

BENCHMARK(BM_MemcpyThroughSharedBlock)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VdeGetFile)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // A home and named objects of this run's own.
  char home[] = "/tmp/daemon-transport-bench-XXXXXX";
  if (mkdtemp(home) == nullptr) return 1;
  setenv("MERL_HOME", home, 1);
  setenv("MERL_SHM_DIR", (std::string(home) + "/shm").c_str(), 1);
  fs::create_directories(std::string(home) + "/shm");
  Setup s;
  setup = &s;
  s.dir = home;
  s.text = memberText();
  fs::create_directories(s.dir / "libraries/MYLIB/QTXTSRC");
  merl::hostsim::writeAtomically(s.dir / "libraries/MYLIB/QTXTSRC/BIG.TXT", s.text + "\n", 0);
  merl::hostsim::HostModel model(s.dir);
  merl::hostsim::UserProfile alice;
  alice.name = "ALICE";
  alice.libraryList = {"MYLIB"};
  model.setUser(alice);
  merl::hostsim::UserSpaces spaces;
  merl::hostsim::HostJobRequests job(model, merl::hostsim::startJob(model, alice, "MERLSRV"));
  if (merl::request::testing::registerDaemonServed(kAlias) != 0) return 1;
  {
    merl::request::MemberTransferHooksOverride hooks;
    merl::request::memberTransferHooks().vdeGetFileInfo = noFileInfo;
    merl::request::testing::FakeDaemonWindow daemon(job, spaces);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
  }
  VDEExitProc(kAlias);
  fs::remove_all(home);
  return 0;
}
