#pragma once
// The transports of the host's DDM server (ddm_server_session.h holds the conversation):
//
// - TCP/IP, on port 446 plus the offset: request chains read straight from the stream, each
//   answered with one reply chain.
// - APPC, the partner "GWQCDDMW" of the APPC port: the allocation signs on (a refused one is told
//   by the status kSecurityNotValid at every receive); a request is the records up to the one the
//   workstation flags as its last; each DSS or segment of the reply goes as one record, the last
//   flagged.
//
// The failure plan's delay, truncate and shorten apply to the reply chain. A malformed DSS, a
// closed peer, a time-out or the host's stop ends this connection only.

#include <cstdint>

#include "hostsim/hostserver/host_server_loop.h"
#include "hostsim/hostserver/host_server_session.h"
#include "hostsim/network/appc_frame_io.h"
#include "hostsim/network/connection.h"

namespace merl::hostsim {

void serveDdmServer(HostServices& services, Connection& connection, std::uint64_t connectionId,
                    const LoopTimeouts& timeouts);

// After the allocation: answers it, then serves the conversation. The password is wiped.
void serveDdmConversation(HostServices& services, Connection& connection,
                          std::uint64_t connectionId, AppcAllocation& allocation,
                          const LoopTimeouts& timeouts);

}  // namespace merl::hostsim
