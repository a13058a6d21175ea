#pragma once
// Test helper: a simulated host for DDM conversations, on a port offset that leaves the local
// redirector's call-back port (1025 + offset) free. The offsets are kept low enough that the
// call-back port lies below the ports the system hands out for outgoing connections.

#include <memory>
#include <random>
#include <string>

#include "hostsim/host/host_sim.h"
#include "platform/net/socket_io.h"

namespace ddm_test {

inline std::unique_ptr<merl::hostsim::HostSim> startHostWithCallBackPort(
    merl::hostsim::HostSimOptions options) {
  std::mt19937 engine{std::random_device{}()};
  std::uniform_int_distribution<int> offsets(1000, 31000);
  for (int attempt = 0; attempt < 64; ++attempt) {
    options.portOffset = offsets(engine);
    int probe = -1;
    if (merl::net::listenOn("127.0.0.1", std::to_string(1025 + options.portOffset), &probe) !=
        merl::net::NetError::kOk)
      continue;
    merl::net::closeSocket(&probe);
    auto host = std::make_unique<merl::hostsim::HostSim>(options);
    if (host->start() == 0) return host;
  }
  throw merl::hostsim::HostSimError("no port offset with a free call-back port", 0);
}

// ALICE, BOB and HANS (whose jobs run in CCSID 273).
inline std::unique_ptr<merl::hostsim::HostSim> startDdmHost(
    const std::filesystem::path& logFile) {
  merl::hostsim::HostSimOptions options;
  options.users = {{"ALICE", "SECRET"}, {"BOB", "BOBPW"}, {"HANS", "HANSPW"}};
  options.logFile = logFile;
  auto host = startHostWithCallBackPort(options);
  auto hans = host->model().user("HANS");
  hans->ccsid = 273;
  host->model().setUser(*hans);
  return host;
}

}  // namespace ddm_test
