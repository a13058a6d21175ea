// Round trips of host-server requests against an in-process simulated host on loopback: a host
// command, a program call with output parameters, and a sign-on, each over a raw socket. Beside
// each request kind, in the same rounds, its physical anchor: a request and a reply of the same
// sizes through a loopback TCP pair with plain blocking calls, a thread answering; the difference
// is what the simulated host adds to the socket round trip. Five rounds of wall time, each
// running every case (a batch of round trips) once in turn; the end of the output sets the
// fastest and median of each beside its anchor's. A sign-on (a new connection and several
// exchanges) is timed without an anchor.

#include <sys/socket.h>

#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "hostsim/host/host_sim.h"
#include "hostsim/testing/raw_client.h"
#include "platform/testing/interleaved_runs.h"
#include "platform/testing/loopback_pair.h"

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

// A request kind: its name and request; an empty request is a sign-on on a new connection.
struct RequestKind {
  const char* name;
  Bytes request;
};

constexpr int kRoundTrips = 200;  // a run of a request kind
constexpr int kSignOns = 20;      // a run of sign-ons

// One round trip of the kind; `c` is signed on unless the kind is a sign-on.
Bytes roundTrip(const HostSim& host, RawClient& c, const RequestKind& kind) {
  if (!kind.request.empty()) return c.exchange(kind.request);
  RawClient fresh(host.port(ServerKind::kRemoteCommand));
  return signOn(fresh, 0xE008, "BENCH", "BENCHPW");
}

// A loopback pair whose far end answers every request of `requestSize` bytes with `replySize`
// bytes, for as long as the object lives.
class LoopbackPeer {
 public:
  LoopbackPeer(std::size_t requestSize, std::size_t replySize)
      : request_(requestSize), reply_(replySize), peer_([this] {
          std::vector<unsigned char> in(request_.size()), out(reply_.size());
          while (blockingTransfer(pair_.b, in.data(), in.size(), false) &&
                 blockingTransfer(pair_.b, out.data(), out.size(), true)) {
          }
        }) {}
  LoopbackPeer(const LoopbackPeer&) = delete;
  LoopbackPeer& operator=(const LoopbackPeer&) = delete;
  ~LoopbackPeer() {
    ::shutdown(pair_.a, SHUT_WR);  // ends the peer's loop
    peer_.join();
  }
  bool roundTrip() {
    return blockingTransfer(pair_.a, request_.data(), request_.size(), true) &&
           blockingTransfer(pair_.a, reply_.data(), reply_.size(), false);
  }

 private:
  const merl::testing::LoopbackPair pair_;
  std::vector<unsigned char> request_, reply_;
  std::thread peer_;
};

}  // namespace

int main() {
  const std::vector<RequestKind> kinds = {
      {"HostCommand", runCommandRequest("CHGJOB INQMSGRPY(*DFT)")},
      {"HostCommandWithMessage", runCommandRequest("NOSUCHCMD")},  // two host messages back
      {"JobInformationCall", jobInformationRequest()},
      {"SignOn", {}},
  };
  auto host = startHost();
  RawClient client(host->port(ServerKind::kRemoteCommand));
  signOn(client, 0xE008, "BENCH", "BENCHPW");
  std::vector<std::unique_ptr<LoopbackPeer>> peers;
  merl::testing::InterleavedRuns runs;
  for (const RequestKind& kind : kinds) {
    const bool signOnKind = kind.request.empty();
    const int count = signOnKind ? kSignOns : kRoundTrips;
    runs.add(kind.name, [&, count] {
      for (int i = 0; i < count; ++i)
        if (roundTrip(*host, client, kind).empty()) return false;
      return true;
    });
    // A sign-on is a connection and several exchanges: no single round trip anchors it.
    if (signOnKind) continue;
    peers.push_back(
        std::make_unique<LoopbackPeer>(kind.request.size(), roundTrip(*host, client, kind).size()));
    runs.add(std::string("LoopbackLike") + kind.name, [peer = peers.back().get()] {
      for (int i = 0; i < kRoundTrips; ++i)
        if (!peer->roundTrip()) return false;
      return true;
    });
  }
  const bool ok = runs.run(5);
  std::printf("\n%-24s %22s %22s\n", "round trip, us", "simulated host min, med",
              "loopback anchor min, med");
  for (const RequestKind& kind : kinds) {
    const int count = kind.request.empty() ? kSignOns : kRoundTrips;
    const auto hostFigures = runs.seconds(kind.name);
    const auto anchor = runs.seconds(std::string("LoopbackLike") + kind.name);
    std::printf("%-24s %10.1f %11.1f %10.1f %11.1f\n", kind.name, hostFigures.fastest * 1e6 / count,
                hostFigures.median * 1e6 / count, anchor.fastest * 1e6 / kRoundTrips,
                anchor.median * 1e6 / kRoundTrips);
  }
  runs.printRatioHeading();
  // As for the blocked record reads: what the simulated host does with a request (parse it, run
  // it, build the reply) may take at most the round trip's own time.
  for (const RequestKind& kind : kinds)
    if (!kind.request.empty())
      runs.printRatio(kind.name, kind.name, std::string("LoopbackLike") + kind.name,
                      "at least 0.5");
  return ok ? 0 : 1;
}
