#pragma once
// The simulated host's APPC port: one APPC conversation per TCP connection, in the frames of
// common/appc_frames.h. The first frame allocates the conversation with a transaction program;
// "GWQCROCW" is served by the remote-operation partner (roc_partner.h), "GWQCDDMW" by the DDM
// partner (ddm_server_loop.h), any other program is refused with sense data 0x10086021
// (transaction program not recognised). For the remote-operation partner every later data record
// is answered with one record or one status; the failure plan applies to the records by their
// remote-operation function. A malformed frame or record, a closed peer, a time-out or the host's
// stop ends this conversation only.

#include <cstdint>

#include "hostsim/hostserver/host_server_loop.h"
#include "hostsim/hostserver/host_server_session.h"
#include "hostsim/network/connection.h"

namespace merl::hostsim {

inline constexpr std::uint32_t kSenseTpNotRecognized = 0x10086021;

void serveAppcPort(HostServices& services, Connection& connection, std::uint64_t connectionId,
                   const LoopTimeouts& timeouts);

}  // namespace merl::hostsim
