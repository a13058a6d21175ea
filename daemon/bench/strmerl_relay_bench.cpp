// Get and put of a 10 MB member (125,000 records of 80 characters) over the classic road with
// real processes: this process as the request library's client of the server's IPC channel, the
// daemon KTXCTCPD relaying to the simulated host's STRMERL job (hostsim). Beside them, in one
// run, a bare loopback peer pair moving the same records under the same chunk, acknowledgement
// and CONFIRM rule: the get's answer as one record per member record, the put as one record of
// all of them, each answer ended by an empty record; each daemon figure is then printed as a
// share of the pair's speed. Afterwards the daemon's resident memory with one job connected and
// after 64 jobs have connected (the active-server table takes 20 servers; the others are refused
// and end).

#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "hostsim/base/data_files.h"
#include "hostsim/jobs/host_job_connection.h"
#include "platform/testing/command_process.h"
#include "platform/testing/loopback_pair.h"
#include "platform/testing/repetition_reporter.h"
#include "registry/ktxccdlg.h"
#include "request/ktxcreq.h"
#include "request/testing/strmerl_relay.h"

namespace {

namespace fs = std::filesystem;
using merl::hostsim::HostJobConnection;
using Bytes = std::vector<std::uint8_t>;

constexpr std::size_t kRecords = 125000;
constexpr std::size_t kLineSize = 80;
constexpr std::uint32_t kDataOnly = 0x400;
constexpr char kMember[] = "MYLIB/QTXTSRC(BIG)";
constexpr auto kWait = std::chrono::seconds(60);

fs::path home;
std::string memberText;

std::string makeMemberText() {
  std::string text;
  for (std::size_t i = 0; i < kRecords; ++i) {
    std::string line = "       MOVE CUSTOMER-" + std::to_string(i) + " TO WS-RECORD.   * ";
    line.resize(kLineSize, static_cast<char>('A' + i % 26));
    text += line + (i + 1 < kRecords ? "\n" : "");
  }
  return text;
}

std::int64_t memberBytes() { return static_cast<std::int64_t>(kRecords * kLineSize); }

void BM_DaemonGet(benchmark::State& state) {
  std::string local = (home / "got.txt").string();
  for (auto _ : state)
    if (AdeGetFile("MERLHOST", kMember, local.data(), kDataOnly, nullptr) != 0)
      state.SkipWithError("get failed");
  state.SetBytesProcessed(state.iterations() * memberBytes());
}

void BM_DaemonPut(benchmark::State& state) {
  const std::string local = (home / "put.txt").string();
  std::ofstream(local, std::ios::binary) << memberText;
  for (auto _ : state) {
    std::string member = "MYLIB/QTXTSRC(PUT)";
    if (AdePutFile("MERLHOST", local.c_str(), member.data(), kDataOnly, nullptr) != 0)
      state.SkipWithError("put failed");
  }
  state.SetBytesProcessed(state.iterations() * memberBytes());
}

// Two ends of a loopback TCP connection, each speaking the job's framing.
struct PeerPair {
  std::unique_ptr<HostJobConnection> client, host;
};

PeerPair peerPair() {
  // Each end owns a descriptor of its own; the pair's own close their copies.
  const merl::testing::LoopbackPair loopback;
  PeerPair pair;
  pair.client = std::make_unique<HostJobConnection>(::dup(loopback.a), -1, kWait);
  pair.host = std::make_unique<HostJobConnection>(::dup(loopback.b), -1, kWait);
  return pair;
}

// The member's records as the job sends them: a length word and the data.
std::vector<Bytes> records() {
  std::vector<Bytes> out;
  for (std::size_t i = 0; i < kRecords; ++i) {
    Bytes record{0, static_cast<std::uint8_t>(kLineSize)};
    record.insert(record.end(), memberText.begin() + static_cast<long>(i * (kLineSize + 1)),
                  memberText.begin() + static_cast<long>(i * (kLineSize + 1) + kLineSize));
    out.push_back(std::move(record));
  }
  return out;
}

void BM_BareGet(benchmark::State& state) {
  PeerPair pair = peerPair();
  const auto answer = records();
  const Bytes request(40, 0x40);
  for (auto _ : state) {
    std::thread host([&] {
      Bytes got;
      pair.host->receiveRecord(got);
      for (const auto& record : answer) pair.host->sendRecord(record);
      pair.host->sendRecord({});
    });
    pair.client->sendRecord(request);
    Bytes record;
    std::size_t count = 0;
    while (pair.client->receiveRecord(record) && !record.empty()) ++count;
    host.join();
    if (count != kRecords) state.SkipWithError("bare get lost records");
  }
  state.SetBytesProcessed(state.iterations() * memberBytes());
}

void BM_BarePut(benchmark::State& state) {
  PeerPair pair = peerPair();
  Bytes put(40, 0x40);
  for (const auto& record : records()) put.insert(put.end(), record.begin(), record.end());
  put.insert(put.end(), {0xFF, 0xFF});
  for (auto _ : state) {
    std::thread host([&] {
      Bytes got;
      pair.host->receiveRecord(got);
      pair.host->sendRecord(Bytes(16, 0));
      pair.host->sendRecord({});
    });
    pair.client->sendRecord(put);
    Bytes record;
    while (pair.client->receiveRecord(record) && !record.empty()) {
    }
    host.join();
  }
  state.SetBytesProcessed(state.iterations() * memberBytes());
}

// The member's bytes one way through a loopback TCP connection with plain blocking calls.
void BM_RawLoopback(benchmark::State& state) {
  const merl::testing::LoopbackPair loopback;
  const std::string& bytes = memberText;
  std::vector<char> in(1 << 16);
  for (auto _ : state) {
    std::thread sender([&] {
      for (std::size_t sent = 0; sent < bytes.size();) {
        const ssize_t n =
            ::send(loopback.a, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) return;
        sent += static_cast<std::size_t>(n);
      }
    });
    std::size_t got = 0;
    while (got < bytes.size()) {
      const ssize_t n = ::recv(loopback.b, in.data(), in.size(), 0);
      if (n <= 0) break;
      got += static_cast<std::size_t>(n);
    }
    sender.join();
    if (got != bytes.size()) state.SkipWithError("raw loopback lost bytes");
  }
  state.SetBytesProcessed(state.iterations() * memberBytes());
}

BENCHMARK(BM_RawLoopback)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5);
BENCHMARK(BM_BareGet)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5);
BENCHMARK(BM_DaemonGet)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5);
BENCHMARK(BM_BarePut)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5);
BENCHMARK(BM_DaemonPut)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5);

// The daemon's figures beside the anchors': the bare pair and raw loopback.
void printRatios(merl::testing::RepetitionReporter& reporter) {
  double load[3] = {};
  getloadavg(load, 3);
  const double megabytes = static_cast<double>(memberBytes()) / 1e6;
  std::printf(
      "\n10 MB member of %zu records of %zu bytes (load average %.1f on %u cores), "
      "MB/s of the fastest and the median of 5 runs:\n",
      kRecords, kLineSize, load[0], std::thread::hardware_concurrency());
  const auto [rawMin, rawMedian] = reporter.minMedian("BM_RawLoopback");
  std::printf("  raw loopback: %.1f, %.1f\n", megabytes / rawMin, megabytes / rawMedian);
  for (const char* operation : {"Get", "Put"}) {
    const auto [bareMin, bareMedian] = reporter.minMedian(std::string("BM_Bare") + operation);
    const auto [daemonMin, daemonMedian] = reporter.minMedian(std::string("BM_Daemon") + operation);
    if (bareMin == 0 || daemonMin == 0) continue;
    std::printf(
        "  %s: bare pair %.2f, %.2f; daemon and channel %.2f, %.2f: %.3f, %.3f of the "
        "pair's speed (goal: at least 0.5), %.4f, %.4f of raw loopback's\n",
        operation, megabytes / bareMin, megabytes / bareMedian, megabytes / daemonMin,
        megabytes / daemonMedian, bareMin / daemonMin, bareMedian / daemonMedian,
        rawMin / daemonMin, rawMedian / daemonMedian);
  }
}

long residentKilobytes(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  return -1;
}

int activeServers() {
  const ActTabEntry* table = SMSDLGactive(nullptr);
  int count = 0;
  for (int i = 0; table && i < merl::kActTabEntries; ++i)
    if (table[i].ownerPid != 0) ++count;
  return count;
}

}  // namespace

int main(int argc, char** argv) {
  // A home and named objects of this run's own.
  char dir[] = "/tmp/strmerl-relay-bench-XXXXXX";
  if (mkdtemp(dir) == nullptr) return 1;
  home = dir;
  setenv("MERL_HOME", dir, 1);
  setenv("MERL_SHM_DIR", (home / "shm").c_str(), 1);
  memberText = makeMemberText();
  fs::create_directories(home / "host/libraries/MYLIB/QTXTSRC");
  fs::create_directories(home / "host/users");
  merl::hostsim::writeAtomically(home / "host/libraries/MYLIB/QTXTSRC/BIG.TXT", memberText + "\n");
  merl::hostsim::writeAtomically(home / "host/users/ALICE", "liblist MYLIB\n");

  int status = 0;
  {
    merl::request::testing::StrmerlRelayOptions options;
    options.data = home / "host";
    options.bound = kWait;
    // The relay's trace lines would be part of every figure: the daemon traces nothing.
    options.trace = false;
    merl::request::testing::StrmerlRelay relay(options);
    if (!relay.ready()) {
      std::fprintf(stderr, "relay not ready: %s\n", relay.failure().c_str());
      return 1;
    }
    benchmark::Initialize(&argc, argv);
    merl::testing::RepetitionReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const long one = residentKilobytes(relay.daemonPid());
    std::vector<std::string> args{"--daemon",   "127.0.0.1:" + std::to_string(relay.port()),
                                  "--data",     options.data.string(),
                                  "--job-user", "ALICE"};
    for (int i = 1; i < 64; ++i) {
      args.push_back("--strmerl");
      args.push_back("JOB" + std::to_string(i));
    }
    merl::testing::CommandProcess more("hostsim", args);
    // The jobs past the table's 20 entries are refused; all 63 have connected once their lines
    // came (a registered job ends at the stop).
    int lines = 0;
    while (lines < 63 - 19 && more.readLine(kWait)) ++lines;
    const long many = residentKilobytes(relay.daemonPid());
    std::printf(
        "daemon resident memory: %ld kB with 1 job, %ld kB after 64 jobs connected "
        "(%d servers active, %d jobs refused)\n",
        one, many, activeServers(), lines);
    printRatios(reporter);
    status = relay.stop() == 0 ? 0 : 1;
    more.wait(kWait);
  }
  fs::remove_all(home);
  return status;
}
