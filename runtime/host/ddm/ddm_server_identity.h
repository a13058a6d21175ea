#pragma once
// What the host's DDM server says of itself in its server attributes: its release level and the
// name of its job.

#include <compare>
#include <string>
#include <string_view>

// A release level "VvvRrrMmm" as numbers.
struct DdmReleaseLevel {
  unsigned version = 0;
  unsigned release = 0;
  unsigned modification = 0;

  auto operator<=>(const DdmReleaseLevel&) const = default;
};

// The version, release and modification of "VvvRrrMmm" (workstation characters): the decimal
// digits that begin the two characters from position 1, 4 and 7 (counted from 0). A field without
// digits counts as 0, and so does a field that a short text cuts off: characters that are not
// there are no digits.
DdmReleaseLevel parseReleaseLevel(std::string_view text);

// The length of a qualified job name: name, user and number in 10, 10 and 6 bytes.
inline constexpr std::size_t kQualifiedJobNameLength = 26;

// The qualified job name of the DDM server job, in host characters, from its external name
// "number/user/name" in host characters (the separator 0x61): host blanks (0x40) with the name at
// byte 0, the user at byte 10 and the number at byte 20, each cut to its field. A part whose
// separator is missing is empty: without any separator all three are.
std::string qualifiedJobName(std::string_view externalName);
