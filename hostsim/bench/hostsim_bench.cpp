// Round trips of host-server requests against an in-process simulated host on loopback: a host
// command, a program call with output parameters, and a sign-on, each over a raw socket. Beside
// each request kind, in the same run, its anchor: a request and a reply of the same sizes through
// a loopback TCP pair with plain blocking calls, a thread answering; the difference is what the
// simulated host adds to the socket round trip. Each runs five times; the end of the output sets
// the minimum and median of each beside its anchor's. A sign-on (a new connection and several
// exchanges) is timed without an anchor.

#include <benchmark/benchmark.h>
#include <sys/socket.h>

#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "hostsim/host/host_sim.h"
#include "hostsim/testing/raw_client.h"
#include "platform/testing/loopback_pair.h"
#include "platform/testing/repetition_reporter.h"

namespace {

using merl::hostsim::HostSim;
using merl::hostsim::HostSimOptions;
using merl::hostsim::ServerKind;
using merl::testing::blockingTransfer;
using namespace merl::hostsim::testing;

std::unique_ptr<HostSim> startHost() {
  HostSimOptions o;
  o.users = {{"BENCH", "BENCHPW"}};
  return HostSim::startOnFreeOffset(o);
}

// A request kind and the benchmarks of it and of its anchor.
struct RequestKind {
  const char* name;
  Bytes request;  // empty: a sign-on on a new connection
};

// One round trip of the kind; `c` is signed on unless the kind is a sign-on.
Bytes roundTrip(const HostSim& host, RawClient& c, const RequestKind& kind) {
  if (!kind.request.empty()) return c.exchange(kind.request);
  RawClient fresh(host.port(ServerKind::kRemoteCommand));
  return signOn(fresh, 0xE008, "BENCH", "BENCHPW");
}

void hostRoundTrips(benchmark::State& state, const RequestKind& kind) {
  auto host = startHost();
  RawClient c(host->port(ServerKind::kRemoteCommand));
  signOn(c, 0xE008, "BENCH", "BENCHPW");
  for (auto _ : state) {
    Bytes reply = roundTrip(*host, c, kind);
    benchmark::DoNotOptimize(reply.data());
  }
}

// The sizes of the kind's request and of its reply.
std::pair<std::size_t, std::size_t> sizesOf(const RequestKind& kind) {
  auto host = startHost();
  RawClient c(host->port(ServerKind::kRemoteCommand));
  signOn(c, 0xE008, "BENCH", "BENCHPW");
  return {kind.request.size(), roundTrip(*host, c, kind).size()};
}

void loopbackRoundTrips(benchmark::State& state, const RequestKind& kind) {
  const auto [requestSize, replySize] = sizesOf(kind);
  const merl::testing::LoopbackPair pair;
  std::thread peer([&, requestSize = requestSize, replySize = replySize] {
    std::vector<unsigned char> in(requestSize), out(replySize);
    while (blockingTransfer(pair.b, in.data(), in.size(), false) &&
           blockingTransfer(pair.b, out.data(), out.size(), true)) {
    }
  });
  std::vector<unsigned char> out(requestSize), in(replySize);
  for (auto _ : state) {
    if (!blockingTransfer(pair.a, out.data(), out.size(), true) ||
        !blockingTransfer(pair.a, in.data(), in.size(), false))
      state.SkipWithError("the loopback pair failed");
  }
  ::shutdown(pair.a, SHUT_WR);  // ends the peer's loop
  peer.join();
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<RequestKind> kinds = {
      {"HostCommand", runCommandRequest("CHGJOB INQMSGRPY(*DFT)")},
      {"HostCommandWithMessage", runCommandRequest("NOSUCHCMD")},  // two host messages back
      {"JobInformationCall", jobInformationRequest()},
      {"SignOn", {}},
  };
  for (const RequestKind& kind : kinds) {
    benchmark::RegisterBenchmark((std::string("BM_") + kind.name).c_str(), hostRoundTrips, kind)
        ->UseRealTime()
        ->Repetitions(5);
    // A sign-on is a connection and several exchanges: no single round trip anchors it.
    if (kind.request.empty()) continue;
    benchmark::RegisterBenchmark((std::string("BM_LoopbackLike") + kind.name).c_str(),
                                 loopbackRoundTrips, kind)
        ->UseRealTime()
        ->Repetitions(5);
  }
  benchmark::Initialize(&argc, argv);
  merl::testing::RepetitionReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("\n%-24s %22s %22s %14s\n", "round trip, us", "simulated host min, med",
              "loopback anchor min, med", "ratio min, med");
  for (const RequestKind& kind : kinds) {
    const auto [hostMin, hostMedian] = reporter.minMedian(std::string("BM_") + kind.name);
    const auto [anchorMin, anchorMedian] =
        reporter.minMedian(std::string("BM_LoopbackLike") + kind.name);
    if (hostMin == 0) continue;
    if (anchorMin == 0) {
      std::printf("%-24s %10.1f %11.1f\n", kind.name, hostMin * 1e6, hostMedian * 1e6);
      continue;
    }
    std::printf("%-24s %10.1f %11.1f %10.1f %11.1f %6.1f %7.1f\n", kind.name, hostMin * 1e6,
                hostMedian * 1e6, anchorMin * 1e6, anchorMedian * 1e6, hostMin / anchorMin,
                hostMedian / anchorMedian);
  }
  benchmark::Shutdown();
  return 0;
}
