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

// Signs on to the remote-command server, then sends `request` and reads its reply per iteration.
void roundTrips(benchmark::State& state, const Bytes& request) {
  auto host = startHost();
  RawClient c(host->port(ServerKind::kRemoteCommand));
  signOn(c, 0xE008, "BENCH", "BENCHPW");
  for (auto _ : state) {
    Bytes reply = c.exchange(request);
    benchmark::DoNotOptimize(reply.data());
  }
}

void BM_HostCommandRoundTrip(benchmark::State& state) {
  roundTrips(state, runCommandRequest("CHGJOB INQMSGRPY(*DFT)"));
}
BENCHMARK(BM_HostCommandRoundTrip)->UseRealTime();

void BM_HostCommandWithMessageRoundTrip(benchmark::State& state) {
  roundTrips(state, runCommandRequest("NOSUCHCMD"));  // two host messages back
}
BENCHMARK(BM_HostCommandWithMessageRoundTrip)->UseRealTime();

void BM_JobInformationCallRoundTrip(benchmark::State& state) {
  roundTrips(state, jobInformationRequest());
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
