#pragma once
// The servers of the simulated host: names, host-server ids and standard ports. The APPC port
// carries APPC conversations (common/appc_frames.h) rather than host-server records; it has no
// host-server id. Later servers (DDM) join this table.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace merl::hostsim {

enum class ServerKind { kSignon, kCentral, kRemoteCommand, kAppc };

struct ServerTraits {
  ServerKind kind;
  const char* name;        // as written in fault rules and the log
  std::uint16_t serverId;  // in the header of every record; 0 for the APPC port
  std::uint16_t standardPort;
};

std::span<const ServerTraits> allServers();
const ServerTraits& traitsOf(ServerKind kind);
std::optional<ServerKind> serverKindByName(std::string_view name);

}  // namespace merl::hostsim
