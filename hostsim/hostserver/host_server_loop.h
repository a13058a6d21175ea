#pragma once
// The record loop of one host-server connection: read a record (4-byte length first), let the
// session answer it, apply the failures asked for, send the reply. A malformed record, a
// closed peer, a time-out or the host's stop ends this connection only.

#include <chrono>
#include <cstdint>

#include "hostsim/hostserver/host_server_session.h"
#include "hostsim/network/connection.h"

namespace merl::hostsim {

struct LoopTimeouts {
  std::chrono::milliseconds idle{std::chrono::minutes(10)};    // between records
  std::chrono::milliseconds record{std::chrono::seconds(30)};  // for the rest of a record
};

void serveHostServer(HostServices& services, ServerKind kind, Connection& connection,
                     std::uint64_t connectionId, const LoopTimeouts& timeouts);

}  // namespace merl::hostsim
