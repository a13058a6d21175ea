#pragma once
// KTXDSPCH, the host program that the workstation daemon calls for every daemon-served request,
// and the parameters it passes on to the request program it calls. Numbers are U4 big-endian,
// texts in the job's CCSID:
//   1 request data (L bytes)      2 L                          3 library of the reply space (10)
//   4 request program name (10)   5 length of the answer       6 option (10)
//   7 server alias (9)
// and for a request whose answer comes back in the call itself:
//   8 size of the reply area      9 reply area (output)        10 answer records to skip

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "hostsim/programs/host_programs.h"

namespace merl::hostsim {

enum DispatcherParameter : std::size_t {
  kRequestData,
  kRequestLength,
  kLibrary,
  kProgramName,
  kReplyPosition,
  kOption,
  kAlias,
  kReplyAreaSize,
  kReplyArea,
  kSkippedRecords,
};
inline constexpr std::size_t kSpaceParameters = 7;
inline constexpr std::size_t kReplyAreaParameters = 10;

// Whether the parameters are those of the list above, with or without the reply area. A call
// with all ten may give a reply area size of 0: it has no reply area then.
bool dispatcherParametersMatch(const std::vector<ProgramParameter>& p);
// Whether the call (whose parameters match) has a reply area: a nonzero parameter 8.
bool hasReplyArea(const std::vector<ProgramParameter>& p);

// Leaves an answer where the daemon looks for it: `area` in the reply area when the call has one
// (cut to its size, zeros after), else `space` as the user space named after the request program
// in the library of parameter 3 ("*CURLIB": the job's current library), created or replaced.
// Parameter 5 receives the length of the answer. False, after an escape message, when that
// library does not exist.
bool leaveAnswer(HostCall& call, UserSpaces& spaces, std::vector<ProgramParameter>& p,
                 std::span<const std::uint8_t> area, std::vector<std::uint8_t> space);

}  // namespace merl::hostsim
