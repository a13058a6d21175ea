// Get of a 10 MB member (125,000 records of 80 characters) through the daemon request transport
// against a stand-in daemon: a stand-in of the daemon's window in this process, answered by a
// host job of the simulated host, beside the physical anchor, a loopback TCP transfer of the same
// bytes: five rounds of wall time, each running both once in turn. It measures the requester's
// side of the transport alone; the variant through the real daemon KTXCTCPD is
// merlsrv_transfer_bench's daemon-served row.

#include <cstdint>
#include <cstdio>
#include <string>

#include "hostsim/model/host_job.h"
#include "hostsim/programs/user_spaces.h"
#include "hostsim/requests/host_job_requests.h"
#include "platform/testing/interleaved_runs.h"
#include "platform/testing/loopback_pair.h"
#include "request/ktxcreq.h"
#include "request/streams/transfer/member_transfer_hooks.h"
#include "request/testing/bench_member.h"
#include "request/testing/daemon_served_server.h"
#include "request/testing/fake_daemon_window.h"

namespace {

using merl::request::testing::BenchMember;

constexpr std::uint32_t kDataOnly = 0x400;
constexpr char kAlias[] = "BENCHSRV";

// The member's format is not what is measured.
std::uint16_t noFileInfo(const char*, const char*, std::uint32_t, char*, std::uint16_t) {
  return 1;
}

}  // namespace

int main() {
  BenchMember member("daemon-transport-bench");
  if (!member.ok()) return 1;
  merl::hostsim::UserSpaces spaces;
  merl::hostsim::HostJobRequests job(*member.model,
                                     merl::hostsim::startJob(*member.model, member.alice, "MERLSRV"));
  if (merl::request::testing::registerDaemonServed(kAlias) != 0) return 1;
  int status = 1;
  {
    merl::request::MemberTransferHooksOverride hooks;
    merl::request::memberTransferHooks().vdeGetFileInfo = noFileInfo;
    merl::request::testing::FakeDaemonWindow daemon(job, spaces);
    std::printf("Measured against a stand-in daemon in this process, not KTXCTCPD.\n");
    const merl::testing::LoopbackPair pair;
    std::string local = (member.dir / "got.txt").string();
    merl::testing::InterleavedRuns runs;
    runs.add("loopback TCP", [&] {
      return pair.transfer(
          {reinterpret_cast<const std::uint8_t*>(member.text.data()), member.text.size()});
    });
    runs.add("get through the stand-in daemon", [&] {
      return VDEGetFile(kAlias, BenchMember::kMember, local.data(), kDataOnly, nullptr) == 0;
    });
    status = runs.run(5) ? 0 : 1;
    runs.printRates("10 MB member, wall time", static_cast<double>(BenchMember::bytes()));
    runs.printRatioHeading();
    runs.printRatio("get through the stand-in daemon", "get through the stand-in daemon",
                    "loopback TCP",
                    merl::testing::kWireGoal);
  }
  VDEExitProc(kAlias);
  return status;
}
