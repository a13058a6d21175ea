#pragma once
// What a host job answers its language services (host_job_language.h) with.

#include <array>
#include <cstdint>

namespace merl::hostsim {

class FaultPlan;

struct LanguageSettings {
  bool olderObjectCheck = false;  // the 52-byte object check of a release below 3.1
  FaultPlan* faults = nullptr;    // its rules language=F alter the answers of function F
};

// Whether a job of the release (version, release, modification, fix) answers the older object
// check.
inline bool answersOlderObjectCheck(const std::array<std::uint8_t, 4>& release) {
  return std::array<std::uint8_t, 3>{release[0], release[1], release[2]} <
         std::array<std::uint8_t, 3>{3, 1, 0};
}

}  // namespace merl::hostsim
