#pragma once
// The host-side defaults of the STRMERL command: the user space "STRMERL" in the current library
// of the alias's host job (284 bytes; its bytes 88 to 155 kept scrambled), pointed at this
// workstation. Fields the daemon does not set keep their host bytes.

#include <cstddef>
#include <string>

// 1 when the defaults were written (and when the alias is not daemon-served); 0 when the alias
// is not active, the space could not be read (other than not existing), nor made, or the write
// failed.
int SrvUpdateStrmerlDefaults(const char* alias);

namespace merl::daemon {

inline constexpr std::size_t kStrmerlDefaultsSize = 284;

// The local address (dotted) of a socket that would reach `address` (a location name, looked
// up as the monitor does); empty when it cannot be found. No packet is sent.
std::string workstationAddressTowards(const std::string& address);

}  // namespace merl::daemon
