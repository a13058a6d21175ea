// Round trips of host-server requests against an in-process simulated host on loopback: a host
// command, a program call with output parameters, and a sign-on, each over a raw socket.

#include <benchmark/benchmark.h>

#include "hostsim/host_sim.h"
#include "hostsim/tests/raw_client.h"

namespace {

using merl::hostsim::HostSim;
using merl::hostsim::HostSimOptions;
using merl::hostsim::ServerKind;
using namespace merl::hostsim::testing;

std::unique_ptr<HostSim> startHost() {
  HostSimOptions o;
  o.users = {{"BENCH", "BENCHPW"}};
  return HostSim::startOnFreeOffset(o);
}

void BM_HostCommandRoundTrip(benchmark::State& state) {
  auto host = startHost();
  RawClient c(host->port(ServerKind::kRemoteCommand));
  signOn(c, 0xE008, "BENCH", "BENCHPW");
  Bytes request = runCommandRequest("CHGJOB INQMSGRPY(*DFT)");
  for (auto _ : state) {
    Bytes reply = c.exchange(request);
    benchmark::DoNotOptimize(reply.data());
  }
}
BENCHMARK(BM_HostCommandRoundTrip)->UseRealTime();

void BM_HostCommandWithMessageRoundTrip(benchmark::State& state) {
  auto host = startHost();
  RawClient c(host->port(ServerKind::kRemoteCommand));
  signOn(c, 0xE008, "BENCH", "BENCHPW");
  Bytes request = runCommandRequest("NOSUCHCMD");  // two host messages back
  for (auto _ : state) {
    Bytes reply = c.exchange(request);
    benchmark::DoNotOptimize(reply.data());
  }
}
BENCHMARK(BM_HostCommandWithMessageRoundTrip)->UseRealTime();

void BM_JobInformationCallRoundTrip(benchmark::State& state) {
  auto host = startHost();
  RawClient c(host->port(ServerKind::kRemoteCommand));
  signOn(c, 0xE008, "BENCH", "BENCHPW");
  Bytes request = hex("0000009d 0000 e008 00000000 00000001 0089 1003") + ebcdic("QUSRJOBI", 10) +
                  ebcdic("QSYS", 10) + hex("00 0005") + hex("0000000c 1103 00000174 0002") +
                  hex("00000010 1103 00000004 0001 00000174") + hex("00000014 1103 00000008 0001") +
                  ebcdic("JOBI0400") + hex("00000026 1103 0000001a 0001") + ebcdic("*", 26) +
                  hex("0000001c 1103 00000010 0001") + ebcdic("", 16);
  for (auto _ : state) {
    Bytes reply = c.exchange(request);
    benchmark::DoNotOptimize(reply.data());
  }
}
BENCHMARK(BM_JobInformationCallRoundTrip)->UseRealTime();

void BM_SignOn(benchmark::State& state) {
  auto host = startHost();
  for (auto _ : state) {
    RawClient c(host->port(ServerKind::kRemoteCommand));
    Bytes reply = signOn(c, 0xE008, "BENCH", "BENCHPW");
    benchmark::DoNotOptimize(reply.data());
  }
}
BENCHMARK(BM_SignOn)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
