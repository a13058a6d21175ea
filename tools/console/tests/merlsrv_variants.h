#pragma once
// Test helper: the two variants from MERLSRV to the simulated host of
// request/testing/member_host.h, for tests that run on each: its STRMERL jobs behind a running
// workstation daemon (classic), and the daemon's own aliases for it, whose requests the daemon's
// workers carry out (daemon-served).

#include <ostream>
#include <string>

#include "request/testing/member_host.h"

namespace merl::console::testing {

enum class Variant { kClassic, kServed };
inline constexpr Variant kVariants[] = {Variant::kClassic, Variant::kServed};

inline std::string variantName(Variant variant) {
  return variant == Variant::kClassic ? "Classic" : "Served";
}
inline void PrintTo(Variant variant, std::ostream* out) { *out << variantName(variant); }

// The server MERLSRV names on the variant; `doubleByte` the one of the user whose jobs run CCSID
// 5035.
inline const char* serverOf(Variant variant, bool doubleByte = false) {
  using request::testing::MemberHost;
  if (variant == Variant::kServed)
    return doubleByte ? MemberHost::kServedDoubleByteServer : MemberHost::kServedServer;
  return doubleByte ? MemberHost::kDoubleByteServer : MemberHost::kServer;
}

}  // namespace merl::console::testing
