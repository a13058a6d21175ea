#pragma once
// The servers of the simulated host: names, host-server ids and standard ports. The APPC port
// carries APPC conversations (common/appc_frames.h) and the DDM server DDM data streams rather
// than host-server records; they have no host-server id.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace merl::hostsim {

enum class ServerKind { kSignon, kCentral, kRemoteCommand, kAppc, kDdm };

struct ServerTraits {
  ServerKind kind;
  const char* name;        // as written in fault rules and the log
  std::uint16_t serverId;  // in the header of every record; 0 for the APPC port and DDM
  std::uint16_t standardPort;
};

std::span<const ServerTraits> allServers();
const ServerTraits& traitsOf(ServerKind kind);
std::optional<ServerKind> serverKindByName(std::string_view name);

}  // namespace merl::hostsim
