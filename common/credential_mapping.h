#pragma once
// The credential mapping: a named file mapping, named after the host system exactly, that holds
// the user id and password of a sign-on for the local redirector. Its 21 bytes, in workstation
// characters: the user id (offset 0) and the password (offset 10), each blank-padded (0x20) or
// cut to 10 characters, then one zero byte. The values are credentials: never logged or shown.

#include <cstddef>

namespace merl::host {

inline constexpr std::size_t kCredentialFieldLength = 10;
inline constexpr std::size_t kCredentialUserIdOffset = 0;
inline constexpr std::size_t kCredentialPasswordOffset = 10;
inline constexpr std::size_t kCredentialMappingSize = 21;

}  // namespace merl::host
