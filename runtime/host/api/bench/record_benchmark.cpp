// Reading 100,000 records of 100 bytes in sequence through WVCR_Get from a blocked file of the
// simulated host in this process (blocks of 300 records, and of 600, which the host sends in DSS
// segments), beside the physical anchor, a bare loopback transfer of the same 10,000,000 bytes in
// blocks of the same sizes, one small request per block. The ratio of the two is the cost of the
// record path above the wire. Five rounds of wall time, each running every case (20 whole files)
// once in turn; each run of a block size reads from a fresh simulated host, made before it and
// outside its time, so that what one run leaves on the host's heap does not slow the next.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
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
#include "platform/testing/interleaved_runs.h"
#include "runtime/host/api/host_server_exports.h"
#include "runtime/host/api/network_exports.h"
#include "runtime/host/api/record_exports.h"

namespace {

constexpr std::size_t kRecordLength = 100;
constexpr std::size_t kRecords = 100000;
constexpr std::size_t kTotalBytes = kRecordLength * kRecords;
// The simulated host with the file BENCH/SEQ of 100,000 records, and a system name of its own
// pointed at it.
struct Host {
  std::unique_ptr<merl::hostsim::HostSim> sim;
  std::string system;

  Host() {
    static int made = 0;
    system = "BENCH" + std::to_string(++made);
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
    merl::net::writeHostsEntry(system, sim->address(), sim->portOffset());
    WVCC_Set_Network_Type(system.c_str(), "*TCP");
    WVCC_Set_UserID_and_Password(system.c_str(), "bench", "benchpw");
  }
};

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

// One whole file read in sequence, `perBlock` records a block; false when a record is missing.
bool readFile(Host& host, U2 perBlock) {
  _UFCB_T ufcb;
  describe(ufcb, perBlock);
  if (WVCR_Open(&ufcb, UFCB_MIN_LENGTH, host.system.data()) != 0) return false;
  auto& input = *static_cast<WvcrBufferControl*>(ufcb.inputSide);
  std::size_t records = 0;
  unsigned sum = 0;
  unsigned char options[4] = {DDMREC_GET_FIRST, 0, 0, 0};
  for (;;) {
    if (WVCR_Get(&ufcb, options, nullptr, 0) != 0) {
      WVCR_Close(&ufcb);
      return false;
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
  volatile unsigned seen = sum;
  (void)seen;
  return records == kRecords;
}

// The same bytes over a bare loopback connection: a 4-byte request, then one block back.
class LoopbackBlocks {
 public:
  explicit LoopbackBlocks(std::size_t block) : block_(block), buffer_(block) {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(listener_, 1);
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    server_ = std::thread([this] {
      const int peer = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      std::vector<char> data(block_, 'x');
      char request[4];
      while (::recv(peer, request, sizeof request, MSG_WAITALL) == sizeof request) {
        std::uint32_t size = 0;
        std::memcpy(&size, request, sizeof request);
        ::send(peer, data.data(), size, MSG_NOSIGNAL);
      }
      ::close(peer);
    });
    client_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ::connect(client_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    const int on = 1;
    ::setsockopt(client_, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  }
  LoopbackBlocks(const LoopbackBlocks&) = delete;
  LoopbackBlocks& operator=(const LoopbackBlocks&) = delete;
  ~LoopbackBlocks() {
    ::close(client_);  // ends the server's loop
    server_.join();
    ::close(listener_);
  }

  bool transfer() {
    for (std::size_t done = 0; done < kTotalBytes;) {
      const auto size = static_cast<std::uint32_t>(std::min(block_, kTotalBytes - done));
      char request[4];
      std::memcpy(request, &size, sizeof request);
      ::send(client_, request, sizeof request, MSG_NOSIGNAL);
      if (::recv(client_, buffer_.data(), size, MSG_WAITALL) != static_cast<ssize_t>(size))
        return false;
      done += size;
    }
    return true;
  }

 private:
  std::size_t block_;
  std::vector<char> buffer_;
  int listener_ = -1, client_ = -1;
  std::thread server_;
};

constexpr int kFilesARun = 20;

}  // namespace

int main() {
  // A home and named-object directory of the run's own, unless the caller chose them.
  const auto home =
      std::filesystem::temp_directory_path() / ("record-bench-" + std::to_string(::getpid()));
  std::filesystem::create_directories(home);
  ::setenv("MERL_HOME", home.c_str(), 0);
  ::setenv("MERL_SHM_DIR", (home / "shm").c_str(), 0);
  bool ok = true;
  {
    std::unique_ptr<Host> host;
    std::vector<std::unique_ptr<LoopbackBlocks>> anchors;
    merl::testing::InterleavedRuns runs;
    for (const U2 perBlock : {U2{300}, U2{600}}) {
      const std::string blocks = std::to_string(perBlock) + " records a block";
      runs.add(
          "blocked read, " + blocks,
          [&host, perBlock] {
            for (int i = 0; i < kFilesARun; ++i)
              if (!readFile(*host, perBlock)) return false;
            return true;
          },
          [&host] {
            host.reset();
            host = std::make_unique<Host>();
          });
      anchors.push_back(std::make_unique<LoopbackBlocks>(perBlock * kRecordLength));
      runs.add("loopback, " + blocks, [anchor = anchors.back().get()] {
        for (int i = 0; i < kFilesARun; ++i)
          if (!anchor->transfer()) return false;
        return true;
      });
    }
    ok = runs.run(5);
    runs.printRates("20 files of 10,000,000 bytes", 20.0 * kTotalBytes);
    runs.printRatioHeading();
    for (const char* perBlock : {"300", "600"}) {
      const std::string blocks = std::string(perBlock) + " records a block";
      runs.printRatio("blocked read, " + blocks, "blocked read, " + blocks, "loopback, " + blocks,
                      "at least 0.5");
    }
  }
  std::error_code ignored;
  std::filesystem::remove_all(home, ignored);
  return ok ? 0 : 1;
}
