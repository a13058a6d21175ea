// Get and put of a 10 MB member (125,000 records of 80 characters) over a host server job of the
// simulated host behind its real IPC channel, beside the bare channel traffic of the same
// records (the request, then IpcRead of each record, or IpcWrite of each record and the end
// record), iconv of the same bytes and a loopback TCP transfer of them, in one run of wall time,
// five runs of each. The job's own work (reading and storing the member) is in every figure but
// iconv's and loopback's.

#include <benchmark/benchmark.h>
#include <iconv.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/text/iconv_open.h"
#include "platform/testing/loopback_pair.h"
#include "platform/testing/repetition_reporter.h"
#include "common/request_protocol.h"
#include "hostsim/base/data_files.h"
#include "hostsim/model/host_model.h"
#include "hostsim/base/host_text.h"
#include "request/ktxcreq.h"
#include "request/streams/transport/reply_readers.h"
#include "request/streams/transport/session.h"
#include "request/testing/bench_member.h"
#include "request/testing/host_job_channel.h"

namespace {

namespace fs = std::filesystem;

using merl::request::testing::BenchMember;

constexpr std::size_t kRecords = BenchMember::kRecords;
constexpr std::size_t kLineSize = BenchMember::kLineSize;
constexpr std::uint32_t kDataOnly = 0x400;
constexpr const char* kMember = BenchMember::kMember;

struct Setup {
  fs::path dir;
  std::string text;  // the member's lines, joined by "\n"
  std::unique_ptr<merl::request::testing::HostJobChannel> channel;
};
Setup* setup = nullptr;

std::int64_t memberBytes() { return BenchMember::bytes(); }

// The get request of the member, framed by hand.
std::vector<std::uint8_t> getRequest() {
  const auto name = merl::hostsim::fromUtf8(kMember, 37);
  std::vector<std::uint8_t> r = {
      0, 1, 0, 1, 0, 0, 0x04, 0, 0, 0, static_cast<std::uint8_t>(name.size())};
  r.insert(r.end(), name.begin(), name.end());
  r.insert(r.end(), {0, 0});
  return r;
}

void BM_GetFile(benchmark::State& state) {
  std::string local = (setup->dir / "got.txt").string();
  for (auto _ : state) {
    if (AdeGetFile("MERLHOST", kMember, local.data(), kDataOnly, nullptr) != 0)
      state.SkipWithError("get failed");
  }
  state.SetBytesProcessed(state.iterations() * memberBytes());
}

void BM_BareIpcRead(benchmark::State& state) {
  const auto request = getRequest();
  std::vector<char> buffer(4096);
  for (auto _ : state) {
    IpcChannel* channel = nullptr;
    AdeAcquireSession("MERLHOST", 0, &channel);
    int length = static_cast<int>(request.size());
    int flag = 2;
    IpcWrite(channel, request.data(), &length, &flag);
    for (;;) {
      int n = 4095;
      int reply = 0;
      if (IpcRead(channel, buffer.data(), &n, &reply) != 0 || n < 2 ||
          (static_cast<unsigned char>(buffer[0]) == 0xFF &&
           static_cast<unsigned char>(buffer[1]) == 0xFF))
        break;
    }
    IpcClose(channel);
  }
  state.SetBytesProcessed(state.iterations() * memberBytes());
}

void BM_PutFile(benchmark::State& state) {
  const std::string local = (setup->dir / "put.txt").string();
  std::ofstream(local, std::ios::binary) << setup->text;
  for (auto _ : state) {
    std::string member = "MYLIB/QTXTSRC(PUT)";
    if (AdePutFile("MERLHOST", local.c_str(), member.data(), kDataOnly, nullptr) != 0)
      state.SkipWithError("put failed");
  }
  state.SetBytesProcessed(state.iterations() * memberBytes());
}

void BM_BareIpcWrite(benchmark::State& state) {
  const auto name = merl::hostsim::fromUtf8("MYLIB/QTXTSRC(PUT)", 37);
  std::vector<std::uint8_t> request = {
      0, 1, 0, 3, 0, 0, 0x04, 0, 0, 0, static_cast<std::uint8_t>(name.size())};
  request.insert(request.end(), name.begin(), name.end());
  request.insert(request.end(), {0, 0, 0, 0});
  const auto host = merl::hostsim::fromUtf8(setup->text, 37);
  std::vector<std::uint8_t> reply(4097);
  for (auto _ : state) {
    IpcChannel* channel = nullptr;
    AdeAcquireSession("MERLHOST", 0, &channel);
    int length = static_cast<int>(request.size());
    int flag = 1;
    IpcWrite(channel, request.data(), &length, &flag);
    std::uint8_t record[2 + kLineSize];
    for (std::size_t i = 0; i < kRecords; ++i) {
      record[0] = 0;
      record[1] = kLineSize;
      std::memcpy(record + 2, host.data() + i * (kLineSize + 1), kLineSize);
      length = sizeof record;
      flag = 1;
      IpcWrite(channel, record, &length, &flag);
    }
    const std::uint8_t end[2] = {0xFF, 0xFF};
    length = 2;
    flag = 2;
    IpcWrite(channel, end, &length, &flag);
    if (AdeReceiveReply(channel, reply.data(), 4097) != 0)
      state.SkipWithError("bare put failed");
    IpcClose(channel);
  }
  state.SetBytesProcessed(state.iterations() * memberBytes());
}

void BM_Iconv(benchmark::State& state) {
  iconv_t cd = merl::openIconv("CP037", "CP1252");
  std::string target(setup->text.size(), '\0');
  for (auto _ : state) {
    char* in = setup->text.data();
    char* out = target.data();
    std::size_t inLeft = setup->text.size(), outLeft = target.size();
    iconv(cd, &in, &inLeft, &out, &outLeft);
    benchmark::DoNotOptimize(target.data());
  }
  iconv_close(cd);
  state.SetBytesProcessed(state.iterations() * memberBytes());
}

void BM_LoopbackTransfer(benchmark::State& state) {
  const merl::testing::LoopbackPair pair;
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(setup->text.data());
  for (auto _ : state)
    if (!pair.transfer({bytes, setup->text.size()})) state.SkipWithError("loopback failed");
  state.SetBytesProcessed(state.iterations() * memberBytes());
}

// Every benchmark the same number of iterations, one whole transfer each, five times.
void transfer(benchmark::internal::Benchmark* b) {
  b->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(5);
}

BENCHMARK(BM_LoopbackTransfer)->Apply(transfer);
BENCHMARK(BM_Iconv)->Apply(transfer);
BENCHMARK(BM_BareIpcRead)->Apply(transfer);
BENCHMARK(BM_GetFile)->Apply(transfer);
BENCHMARK(BM_BareIpcWrite)->Apply(transfer);
BENCHMARK(BM_PutFile)->Apply(transfer);

}  // namespace

int main(int argc, char** argv) {
  BenchMember member("member-transfer-bench");
  if (!member.ok()) return 1;
  Setup s;
  setup = &s;
  s.dir = member.dir;
  s.text = member.text;
  s.channel = std::make_unique<merl::request::testing::HostJobChannel>(*member.model);
  benchmark::Initialize(&argc, argv);
  merl::testing::RepetitionReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.printRatioHeading();
  reporter.printRatio("10 MB get", "BM_GetFile", "BM_LoopbackTransfer", "none (a reference)");
  reporter.printRatio("10 MB put", "BM_PutFile", "BM_LoopbackTransfer", "none (a reference)");
  reporter.printRatio("10 MB get", "BM_GetFile", "BM_BareIpcRead", "at least 0.5");
  reporter.printRatio("10 MB put", "BM_PutFile", "BM_BareIpcWrite", "at least 0.5");
  s.channel->stop();
  return 0;
}
