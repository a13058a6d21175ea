#pragma once
// The host's side of the password substitute: from the user id and password it holds and the
// two seeds of a sign-on, the 8 bytes a client must send to prove that it knows the password.
// The DES comes from OpenSSL, independently of the workstation's own.

#include <array>
#include <cstdint>
#include <span>

namespace merl::hostsim {

using Block8 = std::array<std::uint8_t, 8>;

// userId and password are 10 bytes each in host form (EBCDIC, upper case, blank-padded with
// 0x40). Deterministic; never logs or keeps its inputs.
Block8 passwordSubstitute(std::span<const std::uint8_t, 10> userId,
                          std::span<const std::uint8_t, 10> password, const Block8& clientSeed,
                          const Block8& serverSeed);

// One DES encryption of an 8-byte block (parity bits of the key ignored).
Block8 desEncrypt(const Block8& key, const Block8& block);

}  // namespace merl::hostsim
