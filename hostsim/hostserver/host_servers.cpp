#include "hostsim/hostserver/host_servers.h"

#include "common/appc_frames.h"
#include "common/host_ports.h"

namespace merl::hostsim {
namespace {

constexpr ServerTraits kServers[] = {
    {ServerKind::kSignon, "signon", 0xE009, host::kSignonServerPort},
    {ServerKind::kCentral, "central", 0xE000, host::kCentralServerPort},
    {ServerKind::kRemoteCommand, "remote-command", 0xE008, host::kRemoteCommandServerPort},
    {ServerKind::kAppc, "appc", 0, appc::kAppcPort},
    {ServerKind::kDdm, "ddm", 0, host::kDdmServerPort},
};

}  // namespace

std::span<const ServerTraits> allServers() { return kServers; }

const ServerTraits& traitsOf(ServerKind kind) {
  for (const auto& s : kServers) {
    if (s.kind == kind) return s;
  }
  return kServers[0];  // unreachable: every kind is in the table
}

std::optional<ServerKind> serverKindByName(std::string_view name) {
  for (const auto& s : kServers) {
    if (name == s.name) return s.kind;
  }
  return std::nullopt;
}

}  // namespace merl::hostsim
