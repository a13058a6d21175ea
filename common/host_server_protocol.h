#pragma once
// Constants of the host-server sign-on protocol that both ends must agree on.

#include <array>
#include <cstdint>

namespace merl::host {

// The sequence number mixed into the password substitute: eight bytes, big-endian 1.
inline constexpr std::array<std::uint8_t, 8> kPasswordSequenceNumber{0, 0, 0, 0, 0, 0, 0, 1};

// The byte that fills the mask of the password substitute.
inline constexpr std::uint8_t kPasswordMaskFill = 0x55;

}  // namespace merl::host
