#pragma once
// Test helper: the two roads from MERLSRV to the simulated host of request/testing/member_host.h,
// for tests that run on each: its STRMERL jobs behind a running workstation daemon (classic), and
// the daemon's own aliases for it, whose requests the daemon's workers carry out (daemon-served).

#include <ostream>
#include <string>

#include "request/testing/member_host.h"

namespace merl::console::testing {

enum class Road { kClassic, kServed };
inline constexpr Road kRoads[] = {Road::kClassic, Road::kServed};

inline std::string roadName(Road road) { return road == Road::kClassic ? "Classic" : "Served"; }
inline void PrintTo(Road road, std::ostream* out) { *out << roadName(road); }

// The server MERLSRV names on the road; `doubleByte` the one of the user whose jobs run CCSID 5035.
inline const char* serverOf(Road road, bool doubleByte = false) {
  using request::testing::MemberHost;
  if (road == Road::kServed)
    return doubleByte ? MemberHost::kServedDoubleByteServer : MemberHost::kServedServer;
  return doubleByte ? MemberHost::kDoubleByteServer : MemberHost::kServer;
}

}  // namespace merl::console::testing
