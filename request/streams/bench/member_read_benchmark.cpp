// A member of 100,000 lines read in record mode with AdeRead over a host server job of the
// simulated host behind its real IPC channel, beside the physical anchor, a loopback TCP transfer
// of the member's bytes, and, as a second reference, bare IpcRead calls that take the same records
// from the same channel without translating or checking them: five rounds of wall time, each
// running every case once in turn. Each run opens the member (the job builds its answer) and
// reads it to the end.

#include <stdlib.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "hostsim/base/data_files.h"
#include "hostsim/model/host_model.h"
#include "platform/ktxcglob/ipc_channel.h"
#include "platform/ktxcglob/shared_data.h"
#include "platform/testing/interleaved_runs.h"
#include "platform/testing/loopback_pair.h"
#include "request/ktxcreq.h"
#include "request/streams/transport/adecb.h"
#include "request/testing/host_job_channel.h"

namespace {

namespace fs = std::filesystem;

constexpr int kLines = 100000;
constexpr char kMember[] = "MYLIB/QTXTSRC(BIG)";
constexpr std::uint32_t kDataOnly = 0x400;

std::string memberText;
std::unique_ptr<merl::hostsim::HostModel> model;
std::unique_ptr<merl::request::testing::HostJobChannel> channel;

ADECB* openMember() {
  ADECB* stream = nullptr;
  if (AdeOpen("MERLHOST", 1, kDataOnly, const_cast<char*>(kMember), &stream) != 0) std::abort();
  return stream;
}

bool readRecordMode() {
  char buffer[256];
  ADECB* stream = openMember();
  int lines = 0;
  std::uint16_t length = 0;
  while (AdeRead(stream, buffer, sizeof buffer, &length) == 0) ++lines;
  AdeClose(stream);
  return lines == kLines;
}

bool bareIpcRead() {
  char buffer[4098];
  ADECB* stream = openMember();
  int records = 0;
  for (;;) {
    int length = sizeof buffer;
    int reply = 0;
    if (IpcRead(stream->channel, buffer, &length, &reply) != 0 || length == 0) break;
    ++records;
  }
  AdeClose(stream);
  return records == kLines + 1;
}

}  // namespace

int main() {
  char dirTemplate[] = "/tmp/member-read-benchXXXXXX";
  const fs::path dir = ::mkdtemp(dirTemplate);
  setenv("MERL_HOME", (dir / "home").c_str(), 1);
  setenv("MERL_SHM_DIR", (dir / "shm").c_str(), 1);
  fs::create_directories(dir / "data/libraries/MYLIB/QTXTSRC");
  for (int i = 0; i < kLines; ++i)
    memberText += "000100231001      CUSTOMER 004711 ANDERSEN, K.  PAID 1,234.56 ON 2024-05-31\n";
  merl::hostsim::writeAtomically(dir / "data/libraries/MYLIB/QTXTSRC/BIG.TXT", memberText,
                                 1700000000);
  model = std::make_unique<merl::hostsim::HostModel>(dir / "data");
  channel = std::make_unique<merl::request::testing::HostJobChannel>(*model);
  // One read first, so that neither side pays for the first touch of the member and the channel.
  ADECB* stream = openMember();
  AdeClose(stream);
  const merl::testing::LoopbackPair pair;
  merl::testing::InterleavedRuns runs;
  runs.add("loopback TCP", [&] {
    return pair.transfer(
        {reinterpret_cast<const std::uint8_t*>(memberText.data()), memberText.size()});
  });
  runs.add("bare IpcRead", bareIpcRead);
  runs.add("AdeRead record mode", readRecordMode);
  const bool ok = runs.run(5);
  runs.printRates("member of 100,000 lines, wall time", static_cast<double>(memberText.size()));
  runs.printRatioHeading();
  runs.printRatio("record-mode read", "AdeRead record mode", "loopback TCP",
                  merl::testing::kWireGoal);
  runs.printRatio("record-mode read (second reference)", "AdeRead record mode", "bare IpcRead",
                  "at least 0.5, as the classic GET's");
  channel->stop();
  channel.reset();
  model.reset();
  fs::remove_all(dir);
  return ok ? 0 : 1;
}
