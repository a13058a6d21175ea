#pragma once
// The standard TCP ports of the host's servers. A system listed in $MERL_HOME/hosts with a port
// offset is reached on each standard port plus that offset (the simulated host listens the same
// way).

#include <cstdint>

namespace merl::host {

inline constexpr std::uint16_t kCentralServerPort = 8470;
inline constexpr std::uint16_t kRemoteCommandServerPort = 8475;
inline constexpr std::uint16_t kSignonServerPort = 8476;
inline constexpr std::uint16_t kDdmServerPort = 446;

}  // namespace merl::host
