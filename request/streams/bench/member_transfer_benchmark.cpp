// Get and put of a 10 MB member (125,000 records of 80 characters) over a host server job of the
// simulated host behind its real IPC channel, beside the physical anchors, a loopback TCP
// transfer and an iconv conversion of the same bytes, and, as second references, the bare channel
// traffic of the same records (the request, then IpcRead of each record, or IpcWrite of each
// record and the end record): five rounds of wall time, each running every case once in turn.
// The job's own work (reading and storing the member) is in every figure but iconv's and
// loopback's.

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

#include "common/request_protocol.h"
#include "hostsim/base/data_files.h"
#include "hostsim/base/host_text.h"
#include "hostsim/model/host_model.h"
#include "platform/testing/interleaved_runs.h"
#include "platform/testing/loopback_pair.h"
#include "platform/text/iconv_open.h"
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

bool getFile() {
  std::string local = (setup->dir / "got.txt").string();
  return AdeGetFile("MERLHOST", kMember, local.data(), kDataOnly, nullptr) == 0;
}

bool bareIpcRead() {
  static const auto request = getRequest();
  std::vector<char> buffer(4096);
  IpcChannel* channel = nullptr;
  AdeAcquireSession("MERLHOST", 0, &channel);
  int length = static_cast<int>(request.size());
  int flag = 2;
  IpcWrite(channel, request.data(), &length, &flag);
  std::size_t records = 0;
  for (;;) {
    int n = 4095;
    int reply = 0;
    if (IpcRead(channel, buffer.data(), &n, &reply) != 0 || n < 2 ||
        (static_cast<unsigned char>(buffer[0]) == 0xFF &&
         static_cast<unsigned char>(buffer[1]) == 0xFF))
      break;
    ++records;
  }
  IpcClose(channel);
  return records >= kRecords;
}

bool putFile() {
  const std::string local = (setup->dir / "put.txt").string();
  std::string member = "MYLIB/QTXTSRC(PUT)";
  return AdePutFile("MERLHOST", local.c_str(), member.data(), kDataOnly, nullptr) == 0;
}

bool bareIpcWrite() {
  static const auto name = merl::hostsim::fromUtf8("MYLIB/QTXTSRC(PUT)", 37);
  static const auto host = merl::hostsim::fromUtf8(setup->text, 37);
  std::vector<std::uint8_t> request = {
      0, 1, 0, 3, 0, 0, 0x04, 0, 0, 0, static_cast<std::uint8_t>(name.size())};
  request.insert(request.end(), name.begin(), name.end());
  request.insert(request.end(), {0, 0, 0, 0});
  std::vector<std::uint8_t> reply(4097);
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
  const bool ok = AdeReceiveReply(channel, reply.data(), 4097) == 0;
  IpcClose(channel);
  return ok;
}

}  // namespace

int main() {
  BenchMember member("member-transfer-bench");
  if (!member.ok()) return 1;
  Setup s;
  setup = &s;
  s.dir = member.dir;
  s.text = member.text;
  s.channel = std::make_unique<merl::request::testing::HostJobChannel>(*member.model);
  std::ofstream(s.dir / "put.txt", std::ios::binary) << s.text;

  const merl::testing::LoopbackPair pair;
  iconv_t cd = merl::openIconv("CP037", "CP1252");
  std::string target(s.text.size(), '\0');
  merl::testing::InterleavedRuns runs;
  runs.add("loopback TCP", [&] {
    return pair.transfer({reinterpret_cast<const std::uint8_t*>(s.text.data()), s.text.size()});
  });
  runs.add("iconv 1252 to 37", [&] {
    char* in = s.text.data();
    char* out = target.data();
    std::size_t inLeft = s.text.size(), outLeft = target.size();
    return iconv(cd, &in, &inLeft, &out, &outLeft) != static_cast<std::size_t>(-1);
  });
  runs.add("bare IpcRead", bareIpcRead);
  runs.add("AdeGetFile", getFile);
  runs.add("bare IpcWrite", bareIpcWrite);
  runs.add("AdePutFile", putFile);
  const bool ok = runs.run(5);
  iconv_close(cd);

  runs.printRates("10 MB member, wall time", static_cast<double>(memberBytes()));
  runs.printRatioHeading();
  runs.printRatio("10 MB get", "AdeGetFile", "loopback TCP", merl::testing::kWireGoal);
  runs.printRatio("10 MB put", "AdePutFile", "loopback TCP", merl::testing::kWireGoal);
  runs.printRatio("10 MB get (second reference)", "AdeGetFile", "bare IpcRead", "at least 0.5");
  runs.printRatio("10 MB put (second reference)", "AdePutFile", "bare IpcWrite", "at least 0.5");
  s.channel->stop();
  return ok ? 0 : 1;
}
