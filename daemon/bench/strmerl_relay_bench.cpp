// Get and put of a 10 MB member (125,000 records of 80 characters) over the classic road with
// real processes: this process as the request library's client of the server's IPC channel, the
// daemon KTXCTCPD relaying to the simulated host's STRMERL job (hostsim). Beside them, in the
// same rounds, the physical anchors: as many request/answer exchanges on a raw loopback socket,
// with plain blocking calls, as the job's connection needs for the same operation (each chunk of
// a message waits for its acknowledgement, the last one's comes with the message's CONFIRM): the
// get's request, then one record per member record and an empty end record back; the put as one
// record of all of them, answered by a record and the end record. As second references, the same
// records through the simulated host's own framing code on a bare peer pair. Five rounds of wall
// time, each running every case once in turn; each daemon figure is then printed as a share of the
// anchor's speed and of the pair's. Afterwards the daemon's resident memory with one job connected
// and after 64 jobs have connected (the active-server table takes 20 servers; the others are
// refused and end).

#include <stdlib.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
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
#include "platform/testing/interleaved_runs.h"
#include "platform/testing/loopback_pair.h"
#include "registry/ktxccdlg.h"
#include "request/ktxcreq.h"
#include "request/testing/strmerl_relay.h"

namespace {

namespace fs = std::filesystem;
using merl::hostsim::HostJobConnection;
using merl::testing::blockingTransfer;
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

bool daemonGet() {
  std::string local = (home / "got.txt").string();
  return AdeGetFile("MERLHOST", kMember, local.data(), kDataOnly, nullptr) == 0;
}

bool daemonPut() {
  const std::string local = (home / "put.txt").string();
  std::string member = "MYLIB/QTXTSRC(PUT)";
  return AdePutFile("MERLHOST", local.c_str(), member.data(), kDataOnly, nullptr) == 0;
}

// Two ends of a loopback TCP connection, each speaking the job's framing.
struct PeerPair {
  PeerPair() {
    // Each end owns a descriptor of its own; the pair's own close their copies.
    const merl::testing::LoopbackPair loopback;
    client = std::make_unique<HostJobConnection>(::dup(loopback.a), -1, kWait);
    host = std::make_unique<HostJobConnection>(::dup(loopback.b), -1, kWait);
  }
  std::unique_ptr<HostJobConnection> client, host;
};

// One exchange of the job's connection: a chunk with its header from one end, and the other's
// answer, an acknowledgement's 8 bytes.
struct Exchange {
  bool fromClient;
  std::size_t bytes;
};
constexpr std::size_t kChunkHeader = 8;

// The exchanges of a record of `size` bytes: DATA messages of 32,768 bytes and a DONE with the
// rest, each behind its 4-byte header, in chunks of at most 32,768 bytes.
void addRecord(std::vector<Exchange>& exchanges, bool fromClient, std::size_t size) {
  for (std::size_t left = size;;) {
    const bool done = left <= merl::hostsim::kJobChunkMax;
    const std::size_t message = done ? left : merl::hostsim::kJobChunkMax;
    for (std::size_t block = 4 + message; block > 0;) {
      const std::size_t chunk = std::min(block, merl::hostsim::kJobChunkMax);
      exchanges.push_back({fromClient, kChunkHeader + chunk});
      block -= chunk;
    }
    if (done) return;
    left -= message;
  }
}

// The exchanges with plain blocking calls, each end on a thread of its own. A peer that stops
// answering fails the run within the socket's receive bound.
bool rawExchanges(const merl::testing::LoopbackPair& pair, const std::vector<Exchange>& exchanges) {
  const auto play = [&](int fd, bool client) {
    std::vector<unsigned char> bytes(kChunkHeader + merl::hostsim::kJobChunkMax);
    for (const Exchange& exchange : exchanges) {
      const bool sending = exchange.fromClient == client;
      if (!blockingTransfer(fd, bytes.data(), exchange.bytes, sending) ||
          !blockingTransfer(fd, bytes.data(), kChunkHeader, !sending))
        return false;
    }
    return true;
  };
  bool hostDone = false;
  std::thread host([&] { hostDone = play(pair.b, false); });
  const bool clientDone = play(pair.a, true);
  host.join();
  return clientDone && hostDone;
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

constexpr std::size_t kRequestSize = 40;
constexpr std::size_t kPutAnswerSize = 16;

bool bareGet(PeerPair& pair, const std::vector<Bytes>& answer) {
  const Bytes request(kRequestSize, 0x40);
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
  return count == kRecords;
}

bool barePut(PeerPair& pair, const Bytes& put) {
  std::thread host([&] {
    Bytes got;
    pair.host->receiveRecord(got);
    pair.host->sendRecord(Bytes(kPutAnswerSize, 0));
    pair.host->sendRecord({});
  });
  pair.client->sendRecord(put);
  Bytes record;
  while (pair.client->receiveRecord(record) && !record.empty()) {
  }
  host.join();
  return true;
}

// The rounds, and the daemon's figures beside the anchor's and the bare pair's.
bool rounds() {
  std::ofstream(home / "put.txt", std::ios::binary) << memberText;
  const merl::testing::LoopbackPair loopback;
  const timeval bound{std::chrono::duration_cast<std::chrono::seconds>(kWait).count(), 0};
  for (int fd : {loopback.a, loopback.b})
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &bound, sizeof bound);
  PeerPair getPair, putPair;
  const std::vector<Bytes> answer = records();
  Bytes put(kRequestSize, 0x40);
  for (const auto& record : answer) put.insert(put.end(), record.begin(), record.end());
  put.insert(put.end(), {0xFF, 0xFF});
  std::vector<Exchange> getExchanges, putExchanges;
  addRecord(getExchanges, true, kRequestSize);
  for (const auto& record : answer) addRecord(getExchanges, false, record.size());
  addRecord(getExchanges, false, 0);
  addRecord(putExchanges, true, put.size());
  addRecord(putExchanges, false, kPutAnswerSize);
  addRecord(putExchanges, false, 0);
  merl::testing::InterleavedRuns runs;
  runs.add("raw loopback get", [&] { return rawExchanges(loopback, getExchanges); });
  runs.add("bare pair get", [&] { return bareGet(getPair, answer); });
  runs.add("daemon get", daemonGet);
  runs.add("raw loopback put", [&] { return rawExchanges(loopback, putExchanges); });
  runs.add("bare pair put", [&] { return barePut(putPair, put); });
  runs.add("daemon put", daemonPut);
  const bool ok = runs.run(5);
  std::printf("\n10 MB member of %zu records of %zu bytes\n", kRecords, kLineSize);
  runs.printRates("wall time", static_cast<double>(memberBytes()));
  runs.printRatioHeading();
  for (const char* operation : {"get", "put"}) {
    const std::string daemon = std::string("daemon ") + operation;
    runs.printRatio(daemon, daemon, std::string("raw loopback ") + operation,
                    merl::testing::kWireGoal);
    runs.printRatio(daemon + " (second reference)", daemon, std::string("bare pair ") + operation,
                    "at least 0.5");
  }
  return ok;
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

int main() {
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
    const bool ok = rounds();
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
    status = ok && relay.stop() == 0 ? 0 : 1;
    more.wait(kWait);
  }
  fs::remove_all(home);
  return status;
}
