// A text-stream put of a 10 MB member (125,000 lines of 80 characters) through the workstation
// daemon's relay to a STRMERL job of the simulated host: AdeBlockOpenPut, writes of 60,000 bytes
// of CR LF-ended lines (so that lines are split between writes), AdeClosePut. Beside it, in the
// same rounds: the physical anchor, a raw loopback TCP transfer of the same bytes, and, as a
// second reference, AdePutFile of the same lines from a workstation file into a member of the
// same host. Five rounds of wall time, each running every case once in turn; afterwards each
// one's MB/s and the ratios with their goals.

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

#include "platform/testing/interleaved_runs.h"
#include "platform/testing/loopback_pair.h"
#include "platform/testing/run_home.h"
#include "request/ktxcreq.h"
#include "request/testing/bench_member.h"
#include "request/testing/member_host.h"

namespace {

namespace fs = std::filesystem;
using merl::request::testing::BenchMember;
using merl::request::testing::MemberHost;

constexpr std::size_t kLines = BenchMember::kRecords;
constexpr std::size_t kLineSize = BenchMember::kLineSize;
constexpr std::size_t kWriteSize = 60000;
constexpr std::uint32_t kTextStream = 0x02;

std::unique_ptr<MemberHost> host;
std::string streamBytes;  // the lines, each ended by CR LF
fs::path localFile;       // the lines, each ended by LF

double memberBytes() { return static_cast<double>(kLines * kLineSize); }

bool putStream() {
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
}

bool putFile() {
  char member[] = "MYLIB/QTXTSRC(FILE)";
  return AdePutFile(MemberHost::kServer, localFile.c_str(), member, 0, nullptr) == 0;
}

}  // namespace

int main() {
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
      const merl::testing::LoopbackPair pair;
      merl::testing::InterleavedRuns runs;
      runs.add("loopback TCP", [&] {
        return pair.transfer(
            {reinterpret_cast<const std::uint8_t*>(streamBytes.data()), streamBytes.size()});
      });
      runs.add("AdePutFile", putFile);
      runs.add("put stream", putStream);
      status = runs.run(5) ? 0 : 1;
      runs.printRates("10 MB of lines, wall time", memberBytes());
      runs.printRatioHeading();
      runs.printRatio("put stream", "put stream", "loopback TCP", merl::testing::kWireGoal);
      runs.printRatio("put stream (second reference)", "put stream", "AdePutFile",
                      "at least 0.67 (its time at most 1.5 times AdePutFile's)");
    }
    host.reset();
  }
  return status;
}
