// A text-stream put of a 10 MB member (125,000 lines of 80 characters) through the workstation
// daemon's relay to a STRMERL job of the simulated host: AdeBlockOpenPut, writes of 60,000 bytes
// of CR LF-ended lines (so that lines are split between writes), AdeClosePut. Beside it, in the
// same run: AdePutFile of the same lines from a workstation file into a member of the same host,
// and the anchor, a raw loopback TCP transfer of the same bytes. After the runs it prints each
// one's best MB/s, its ratio to the loopback transfer, and the put stream's time as a multiple of
// AdePutFile's.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/testing/best_time.h"
#include "platform/testing/loopback_pair.h"
#include "platform/testing/run_home.h"
#include "request/testing/bench_member.h"
#include "request/ktxcreq.h"
#include "request/testing/member_host.h"

namespace {

namespace fs = std::filesystem;
using merl::request::testing::BenchMember;
using merl::request::testing::MemberHost;

constexpr std::size_t kLines = BenchMember::kRecords;
constexpr std::size_t kLineSize = BenchMember::kLineSize;
constexpr std::size_t kWriteSize = 60000;
constexpr std::uint32_t kTextStream = 0x02;
constexpr double kMegabyte = 1e6;

std::unique_ptr<MemberHost> host;
std::string streamBytes;                // the lines, each ended by CR LF
fs::path localFile;                     // the lines, each ended by LF
std::map<std::string, double> seconds;  // best time of each run, by name

double memberBytes() { return static_cast<double>(kLines * kLineSize); }

template <typename Body>
void timed(benchmark::State& state, const std::string& name, Body body) {
  if (const double best = merl::testing::bestSeconds(state, memberBytes(), body); best > 0)
    seconds[name] = best;
}

void BM_PutStream(benchmark::State& state) {
  timed(state, "put stream", [] {
    ADECB* stream = nullptr;
    if (AdeBlockOpenPut(MemberHost::kServer, "MYLIB/QTXTSRC(STREAM)", nullptr, kTextStream, nullptr,
                        0, &stream) != 0)
      return false;
    for (std::size_t at = 0; at < streamBytes.size(); at += kWriteSize) {
      const std::size_t n = std::min(kWriteSize, streamBytes.size() - at);
      std::uint16_t written = 0;
      if (AdeWrite(stream, streamBytes.data() + at, static_cast<std::uint16_t>(n), &written) != 0) {
        AdeFreeADECB(stream);
        return false;
      }
    }
    return AdeClosePut(stream, nullptr) == 0;
  });
}

void BM_PutFile(benchmark::State& state) {
  timed(state, "AdePutFile", [] {
    char member[] = "MYLIB/QTXTSRC(FILE)";
    return AdePutFile(MemberHost::kServer, localFile.c_str(), member, 0, nullptr) == 0;
  });
}

// The stream's bytes from one end of a loopback TCP connection to the other.
void BM_LoopbackTcp(benchmark::State& state) {
  const merl::testing::LoopbackPair pair;
  const std::span bytes(reinterpret_cast<const std::uint8_t*>(streamBytes.data()),
                        streamBytes.size());
  timed(state, "loopback TCP", [&] { return pair.transfer(bytes); });
}

void endToEnd(benchmark::internal::Benchmark* b) {
  b->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
}
BENCHMARK(BM_LoopbackTcp)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(BM_PutFile)->Apply(endToEnd);
BENCHMARK(BM_PutStream)->Apply(endToEnd);

}  // namespace

int main(int argc, char** argv) {
  const merl::testing::RunHome home("put-stream-bench");
  localFile = home.root() / "lines.txt";
  {
    std::ofstream out(localFile, std::ios::binary);
    for (std::size_t i = 0; i < kLines; ++i) {
      const std::string line = BenchMember::line(i);
      out << (i > 0 ? "\n" : "") << line;
      streamBytes += line + "\r\n";
    }
  }
  int status = 1;
  {
    host = std::make_unique<MemberHost>();
    if (!host->start({}, false)) {
      std::fprintf(stderr, "the host did not start: %s\n", host->failure().c_str());
    } else {
      benchmark::Initialize(&argc, argv);
      benchmark::RunSpecifiedBenchmarks();
      benchmark::Shutdown();
      const double loopback = seconds.count("loopback TCP") ? seconds["loopback TCP"] : 0;
      std::printf("\n%-16s %10s %10s %18s\n", "10 MB of lines", "seconds", "MB/s",
                  "ratio to loopback");
      for (const auto& [name, took] : seconds)
        std::printf("%-16s %10.3f %10.1f %18.4f\n", name.c_str(), took,
                    memberBytes() / kMegabyte / took, took > 0 ? loopback / took : 0.0);
      if (seconds.count("put stream") && seconds.count("AdePutFile"))
        std::printf("put stream / AdePutFile: %.2f (goal: at most 1.5)\n",
                    seconds["put stream"] / seconds["AdePutFile"]);
      status = 0;
    }
    host.reset();
  }
  return status;
}
