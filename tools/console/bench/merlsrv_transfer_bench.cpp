// MERLSRV GET and PUT of a 10 MB member (125,000 records of 80 bytes) end to end: the program as
// a process of its own and the daemon KTXCTCPD (untraced), over both roads to the simulated host:
// relayed to its STRMERL job (classic), and through a daemon-served alias, one host program call
// per 28,672-byte piece (daemon-served). The PUTs upload the file their road's GET wrote. Beside
// them, in the same run and on the same bytes, the anchors: a raw loopback TCP
// transfer of the member's 10 MB, an iconv conversion of them from the host's code page, and the
// member's pieces fetched by direct host program calls (KTXDSPCH called in a loop through the
// run-time library as the daemon's worker calls it, no daemon, no conversion, no file). After
// the runs it prints each one's MB/s, its ratio to the loopback transfer, the daemon-served GET
// as a share of the direct calls, and the resident memory of the daemon and the simulated host.

#include <benchmark/benchmark.h>
#include <iconv.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "common/adecb_image.h"
#include "daemon/request_worker.h"
#include "platform/base/byte_order.h"
#include "platform/base/iconv_open.h"
#include "platform/net/hosts_file.h"
#include "platform/testing/command_process.h"
#include "platform/testing/best_time.h"
#include "platform/testing/loopback_pair.h"
#include "platform/testing/run_home.h"
#include "request/testing/bench_member.h"
#include "request/testing/member_host.h"
#include "runtime/host/api/host_command_exports.h"
#include "runtime/host/api/host_server_exports.h"
#include "runtime/host/api/network_exports.h"

namespace {

namespace fs = std::filesystem;
using merl::request::testing::BenchMember;
using merl::request::testing::MemberHost;

constexpr std::size_t kRecords = BenchMember::kRecords;
constexpr std::size_t kRecordSize = BenchMember::kLineSize;
constexpr char kMember[] = "MYLIB/QTXTSRC(BIG)";
constexpr double kMegabyte = 1e6;

std::unique_ptr<MemberHost> host;
std::vector<std::uint8_t> hostBytes;  // the member's data, record after record
std::map<std::string, double> rates;  // MB/s of each run, by name

double memberBytes() { return static_cast<double>(kRecords * kRecordSize); }

// Runs `body` once per iteration and notes the best MB/s under `name`.
template <typename Body>
void timed(benchmark::State& state, const std::string& name, Body body) {
  if (const double best = merl::testing::bestSeconds(state, memberBytes(), body); best > 0)
    rates[name] = memberBytes() / kMegabyte / best;
}

// Runs MERLSRV; false (after its output on standard error) when it did not end with 0.
bool merlsrv(const std::vector<std::string>& args) {
  merl::testing::CommandProcess process("MERLSRV", args);
  std::string output;
  while (auto line = process.readLine(std::chrono::minutes(10))) output += *line + "\n";
  const int status = process.wait(std::chrono::minutes(10));
  if (status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0) return true;
  std::fprintf(stderr, "MERLSRV %s failed:\n%s", args[0].c_str(), output.c_str());
  return false;
}

fs::path copyOf(const char* road) { return merl::merlHome() / (std::string(road) + ".txt"); }

void BM_Get(benchmark::State& state, const char* road, const char* server) {
  const std::string local = copyOf(road).string();
  timed(state, std::string(road) + " GET", [&] {
    return merlsrv({"GET", server, kMember, local, "(NOTAG"});
  });
}

void BM_Put(benchmark::State& state, const char* road, const char* server) {
  const std::string local = copyOf(road).string();
  // Into another member, so that no stamp is compared and each run is one upload.
  timed(state, std::string(road) + " PUT", [&] {
    return merlsrv({"PUT", server, local, "MYLIB/QTXTSRC(COPY)"});
  });
}

// The member's bytes from one end of a loopback TCP connection to the other.
void BM_LoopbackTcp(benchmark::State& state) {
  const merl::testing::LoopbackPair pair;
  const int sender = pair.a, receiver = pair.b;
  std::vector<char> buffer(64 * 1024);
  timed(state, "loopback TCP", [&] {
    std::thread writer([&] {
      for (std::size_t sent = 0; sent < hostBytes.size();) {
        const ssize_t n =
            ::send(sender, hostBytes.data() + sent, hostBytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) return;
        sent += static_cast<std::size_t>(n);
      }
    });
    std::size_t received = 0;
    while (received < hostBytes.size()) {
      const ssize_t n = ::recv(receiver, buffer.data(), buffer.size(), 0);
      if (n <= 0) break;
      received += static_cast<std::size_t>(n);
    }
    writer.join();
    return received == hostBytes.size();
  });
}

// The member's bytes converted from the host's code page to the workstation's.
void BM_Iconv(benchmark::State& state) {
  iconv_t cd = merl::openIconv("CP1252", "CP037");
  std::vector<char> out(hostBytes.size());
  timed(state, "iconv 37 to 1252", [&] {
    char* in = reinterpret_cast<char*>(hostBytes.data());
    char* to = out.data();
    std::size_t inLeft = hostBytes.size(), outLeft = out.size();
    return iconv(cd, &in, &inLeft, &to, &outLeft) != static_cast<std::size_t>(-1);
  });
  iconv_close(cd);
}

// The system name under which the bench itself calls the host, as the served alias's user.
constexpr char kDirect[] = "DIRECT";
constexpr std::size_t kMessageArea = 200;

// Signs on and puts the product library into the job's list, as the daemon's worker does.
bool directJobReady() {
  static const bool ready = [] {
    WVCC_Set_Network_Type(kDirect, "*TCP");
    merl::net::writeHostsEntry(kDirect, "127.0.0.1", host->relay().portOffset());
    WVCC_Set_UserID_and_Password(kDirect, "ALICE", "SECRET");
    std::vector<std::uint8_t> messages(kMessageArea);
    merl::putU16LE(messages.data(), kMessageArea);
    return WVCC_Run_Host_Cmd(kDirect, "ADDLIBLE LIB(QMERL)",
                             reinterpret_cast<HostMessageArea*>(messages.data())) == 0;
  }();
  return ready;
}

// The member's whole answer piece after piece, each asked for with the records already had, as
// the requester's re-sends ask; true once its end record came.
bool directGet() {
  if (!directJobReady()) return false;
  std::vector<std::uint8_t> image(merl::adecb_image::kSize, 0);
  image[merl::adecb_image::kOpcode] = 1;
  std::memcpy(image.data() + merl::adecb_image::kServer, kDirect, sizeof kDirect);
  std::memcpy(image.data() + merl::adecb_image::kProgramName, "VDEGETFILE", 10);
  // A whole-member read: class 1, function 1, its options, then the member's name.
  std::vector<std::uint8_t> request = {0, 1, 0, 1, 0, 0, 4, 0, 0};
  const std::vector<std::uint8_t> name = MemberHost::text(kMember);
  request.push_back(0);
  request.push_back(static_cast<std::uint8_t>(name.size()));
  request.insert(request.end(), name.begin(), name.end());
  request.insert(request.end(), {0, 0});
  const std::uint8_t endRecord[] = {0xFF, 0xFF, 0, 0};
  std::vector<std::uint8_t> messages(kMessageArea);
  for (std::uint32_t delivered = 0, pieces = 0;; ++pieces) {
    std::memcpy(image.data() + merl::adecb_image::kPieceCount, &delivered, sizeof delivered);
    auto call = merl::daemon::buildDispatcherCall(
        image, request, pieces == 0 ? "*YES      " : "*NO       ", MemberHost::kCcsid);
    merl::putU16LE(messages.data(), kMessageArea);
    if (!call ||
        WVCC_Run_Server_Pgm("*LIBL/KTXDSPCH", kDirect, call->list.data(), call->area.data(),
                            reinterpret_cast<HostMessageArea*>(messages.data())) != 0)
      return false;
    const auto area = call->replyArea();
    std::size_t at = 0;
    for (; at + 2 <= area.size() && merl::getU16BE(area.data() + at) != 0; ++delivered) {
      const std::size_t length = merl::getU16BE(area.data() + at);
      if (length == sizeof endRecord && std::memcmp(area.data() + at + 2, endRecord, 4) == 0)
        return true;
      at += 2 + length;
    }
    if (at == 0) return false;  // no record: the answer ended without its end record
  }
}

void BM_DirectGet(benchmark::State& state) { timed(state, "direct calls GET", directGet); }

// A figure of a process's status ("VmRSS", "VmHWM": resident now, at its peak) in kB; 0 when
// it cannot be read.
long statusKb(pid_t pid, const std::string& field) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind(field + ":", 0) == 0) return std::atol(line.c_str() + field.size() + 1);
  return 0;
}

BENCHMARK(BM_LoopbackTcp)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(BM_Iconv)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
// A transfer end to end takes seconds: three timed runs, in milliseconds of the wall clock.
void endToEnd(benchmark::internal::Benchmark* b) {
  b->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
}
BENCHMARK(BM_DirectGet)->Apply(endToEnd);
BENCHMARK_CAPTURE(BM_Get, classic, "classic", MemberHost::kServer)->Apply(endToEnd);
BENCHMARK_CAPTURE(BM_Put, classic, "classic", MemberHost::kServer)->Apply(endToEnd);
BENCHMARK_CAPTURE(BM_Get, served, "daemon-served", MemberHost::kServedServer)->Apply(endToEnd);
BENCHMARK_CAPTURE(BM_Put, served, "daemon-served", MemberHost::kServedServer)->Apply(endToEnd);

}  // namespace

int main(int argc, char** argv) {
  const merl::testing::RunHome home("merlsrv-bench");

  std::vector<merl::hostsim::SourceRecord> records;
  for (std::size_t i = 0; i < kRecords; ++i) {
    records.push_back({static_cast<std::uint32_t>(i % 9999 + 1) * 100, 230101,
                       MemberHost::text(BenchMember::line(i))});
    hostBytes.insert(hostBytes.end(), records.back().data.begin(), records.back().data.end());
  }
  int status = 1;
  {
    host = std::make_unique<MemberHost>();
    host->seed(kMember, records);
    if (!host->start({}, false)) {
      std::fprintf(stderr, "the host did not start: %s\n", host->failure().c_str());
    } else {
      benchmark::Initialize(&argc, argv);
      benchmark::RunSpecifiedBenchmarks();
      benchmark::Shutdown();
      const double loopback = rates.count("loopback TCP") ? rates["loopback TCP"] : 0;
      std::printf("\n%-20s %10s %18s\n", "10 MB member", "MB/s", "ratio to loopback");
      for (const auto& [name, rate] : rates)
        std::printf("%-20s %10.1f %18.3f\n", name.c_str(), rate,
                    loopback > 0 ? rate / loopback : 0.0);
      if (rates.count("direct calls GET") && rates.count("daemon-served GET"))
        std::printf("daemon-served GET / direct calls GET: %.3f\n",
                    rates["daemon-served GET"] / rates["direct calls GET"]);
      for (const auto& [name, pid] :
           {std::pair<const char*, pid_t>{"KTXCTCPD", host->relay().daemonPid()},
            {"hostsim", host->relay().hostPid()}})
        std::printf("%-8s resident %8ld kB, peak %8ld kB\n", name, statusKb(pid, "VmRSS"),
                    statusKb(pid, "VmHWM"));
      status = 0;
    }
    host.reset();
  }
  return status;
}
