// Reading 100,000 records of 100 bytes in sequence through WVCR_Get from a blocked file of the
// simulated host in this process (blocks of 300 records, and of 600, which the host sends in DSS
// segments), beside a bare loopback transfer of the same 10,000,000 bytes in blocks of the same
// sizes, one small request per block. The ratio of the two is the cost of the record path above
// the wire.

#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "common/ddm_record_dialect.h"
#include "hostsim/files/record_file.h"
#include "hostsim/host/host_sim.h"
#include "platform/base/byte_order.h"
#include "platform/net/hosts_file.h"
#include "platform/testing/repetition_reporter.h"
#include "runtime/host/api/host_server_exports.h"
#include "runtime/host/api/network_exports.h"
#include "runtime/host/api/record_exports.h"

namespace {

constexpr std::size_t kRecordLength = 100;
constexpr std::size_t kRecords = 100000;
constexpr std::size_t kTotalBytes = kRecordLength * kRecords;
constexpr const char* kSystem = "BENCHSYS";

// The simulated host with the file BENCH/SEQ of 100,000 records, and the library pointed at it.
struct Host {
  std::unique_ptr<merl::hostsim::HostSim> sim;

  Host() {
    merl::hostsim::HostSimOptions options;
    options.users = {{"BENCH", "BENCHPW"}};
    sim = merl::hostsim::HostSim::startOnFreeOffset(options);
    sim->model().createLibrary("BENCH");
    auto file = sim->model().createRecordFile("BENCH", "SEQ", {kRecordLength, std::nullopt});
    std::vector<std::uint8_t> record(kRecordLength);
    for (std::size_t i = 0; i < kRecords; ++i) {
      std::memset(record.data(), 'a' + static_cast<int>(i % 26), record.size());
      std::uint32_t number = 0;
      file->append(record, 0, false, number);
    }
    merl::net::writeHostsEntry(kSystem, sim->address(), sim->portOffset());
    WVCC_Set_Network_Type(kSystem, "*TCP");
    WVCC_Set_UserID_and_Password(kSystem, "bench", "benchpw");
  }
};

Host& host() {
  static Host instance;
  return instance;
}

// A UFCB for BENCH/SEQ, blocked for input, `perBlock` records a block. Names in CCSID 37.
void describe(_UFCB_T& ufcb, U2 perBlock) {
  static const unsigned char seq[] = {0xE2, 0xC5, 0xD8};
  static const unsigned char bench[] = {0xC2, 0xC5, 0xD5, 0xC3, 0xC8};
  std::memset(&ufcb, 0, sizeof ufcb);
  std::memset(ufcb.hostPart, 0x40, 3 * DDMREC_UFCB_NAME_LENGTH);
  std::memcpy(ufcb.hostPart + DDMREC_UFCB_FILE, seq, sizeof seq);
  std::memcpy(ufcb.hostPart + DDMREC_UFCB_LIBRARY, bench, sizeof bench);
  ufcb.hostPart[DDMREC_UFCB_OPEN_BYTE] = DDMREC_UFCB_INPUT;
  merl::putU16BE(ufcb.hostPart + DDMREC_UFCB_RECORDS_PER_BLOCK, perBlock);
  ufcb.hostPart[DDMREC_UFCB_BLOCK_BYTE] = DDMREC_UFCB_BLOCKED;
}

void BM_RecordGet(benchmark::State& state) {
  host();
  const auto perBlock = static_cast<U2>(state.range(0));
  char location[] = "BENCHSYS";
  for (auto _ : state) {
    _UFCB_T ufcb;
    describe(ufcb, perBlock);
    if (WVCR_Open(&ufcb, UFCB_MIN_LENGTH, location) != 0) {
      state.SkipWithError("open failed");
      return;
    }
    auto& input = *static_cast<WvcrBufferControl*>(ufcb.inputSide);
    std::size_t records = 0;
    unsigned sum = 0;
    unsigned char options[4] = {DDMREC_GET_FIRST, 0, 0, 0};
    for (;;) {
      if (WVCR_Get(&ufcb, options, nullptr, 0) != 0) {
        state.SkipWithError("get failed");
        return;
      }
      if (input.count == 0) break;
      // What an application does with each record: look at it in its slot.
      for (int i = 0; i < input.count; ++i) {
        sum += input.currentSlot[0];
        input.currentSlot += input.slotLength;
      }
      records += static_cast<std::size_t>(input.count);
      options[0] = DDMREC_GET_NEXT;
    }
    WVCR_Close(&ufcb);
    benchmark::DoNotOptimize(sum);
    if (records != kRecords) state.SkipWithError("records missing");
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kTotalBytes));
}
// Every benchmark the same number of iterations, twenty whole files each, five times.
void wholeFile(benchmark::internal::Benchmark* b) {
  b->Arg(300)
      ->Arg(600)
      ->UseRealTime()
      ->Unit(benchmark::kMillisecond)
      ->Iterations(20)
      ->Repetitions(5);
}

BENCHMARK(BM_RecordGet)->Apply(wholeFile);

// The same bytes over a bare loopback connection: a 4-byte request, then one block back.
void BM_LoopbackTransfer(benchmark::State& state) {
  const std::size_t block = static_cast<std::size_t>(state.range(0)) * kRecordLength;
  const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
  ::listen(listener, 1);
  ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
  std::thread server([&] {
    const int peer = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    std::vector<char> data(block, 'x');
    char request[4];
    while (::recv(peer, request, sizeof request, MSG_WAITALL) == sizeof request) {
      std::size_t size = 0;
      std::memcpy(&size, request, sizeof request);
      ::send(peer, data.data(), size, MSG_NOSIGNAL);
    }
    ::close(peer);
  });
  const int client = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ::connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address);
  const int on = 1;
  ::setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  std::vector<char> buffer(block);
  for (auto _ : state) {
    for (std::size_t done = 0; done < kTotalBytes;) {
      const std::uint32_t size = static_cast<std::uint32_t>(std::min(block, kTotalBytes - done));
      char request[4];
      std::memcpy(request, &size, sizeof request);
      ::send(client, request, sizeof request, MSG_NOSIGNAL);
      if (::recv(client, buffer.data(), size, MSG_WAITALL) != static_cast<ssize_t>(size)) {
        state.SkipWithError("loopback transfer failed");
        break;
      }
      done += size;
    }
    benchmark::DoNotOptimize(buffer.data());
  }
  ::close(client);
  server.join();
  ::close(listener);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kTotalBytes));
}
BENCHMARK(BM_LoopbackTransfer)->Apply(wholeFile);

}  // namespace

int main(int argc, char** argv) {
  // A home and named-object directory of the run's own, unless the caller chose them.
  const auto home =
      std::filesystem::temp_directory_path() / ("record-bench-" + std::to_string(::getpid()));
  std::filesystem::create_directories(home);
  ::setenv("MERL_HOME", home.c_str(), 0);
  ::setenv("MERL_SHM_DIR", (home / "shm").c_str(), 0);
  benchmark::Initialize(&argc, argv);
  merl::testing::RepetitionReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.printRatioHeading();
  for (const char* perBlock : {"300", "600"})
    reporter.printRatio((std::string("blocked read, ") + perBlock + " records a block").c_str(),
                        std::string("BM_RecordGet/") + perBlock,
                        std::string("BM_LoopbackTransfer/") + perBlock, "at least 0.5");
  benchmark::Shutdown();
  std::error_code ignored;
  std::filesystem::remove_all(home, ignored);
  return 0;
}
