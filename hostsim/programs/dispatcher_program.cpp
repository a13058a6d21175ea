// KTXDSPCH calls the request program that parameter 4 names through the job's library list, with
// its own parameters (the request programs live in QMERL, request_programs.cpp, so only a job
// with the product library in its list reaches them). A request for a program that the list
// does not hold is answered alike with the reply record
//   U4 L, the request program name (10, as received), the request data
// in the reply area (cut to its size) or as the whole user space. Parameters that do not match
// the list, a blank program name or a library that does not exist fail the call.
//
// It lives in QGPL, which every job's library list holds, so that "*LIBL/KTXDSPCH" is found
// without the product library.

#include "hostsim/programs/dispatcher_program.h"

#include <algorithm>

#include "hostsim/base/host_text.h"
#include "hostsim/model/host_model.h"
#include "hostsim/programs/user_spaces.h"
#include "platform/base/byte_order.h"

namespace merl::hostsim {
namespace {

constexpr char kDispatcher[] = "KTXDSPCH";

bool parametersNotMatching(HostCall& call) {
  return call.fail("CPD0172", "Parameters passed on CALL do not match those required.");
}

bool dispatch(HostCall& call, UserSpaces& spaces, std::vector<ProgramParameter>& p) {
  if (!dispatcherParametersMatch(p)) return parametersNotMatching(call);
  const std::string program = fieldText(p[kProgramName].data, call.job.textCcsid());
  if (program.empty()) return parametersNotMatching(call);
  if (program != kDispatcher && call.programs.inLibraryList(call.job, program))
    return call.programs.callProgram(call, "*LIBL", program, p);

  const auto& data = p[kRequestData].data;
  std::vector<std::uint8_t> record(4);
  putU32BE(record.data(), static_cast<std::uint32_t>(data.size()));
  record.insert(record.end(), p[kProgramName].data.begin(), p[kProgramName].data.end());
  record.insert(record.end(), data.begin(), data.end());
  return leaveAnswer(call, spaces, p, record, record);
}

}  // namespace

bool dispatcherParametersMatch(const std::vector<ProgramParameter>& p) {
  if (p.size() != kSpaceParameters && p.size() != kReplyAreaParameters) return false;
  auto sized = [&](std::size_t i, std::size_t n) { return p[i].data.size() == n; };
  if (!sized(kRequestLength, 4) || !sized(kLibrary, 10) || !sized(kProgramName, 10) ||
      !sized(kReplyPosition, 4) || !sized(kOption, 10) || !sized(kAlias, 9) ||
      getU32BE(p[kRequestLength].data.data()) != p[kRequestData].data.size() ||
      p[kReplyPosition].usage == 1) {
    return false;
  }
  if (p.size() == kSpaceParameters) return true;
  if (!sized(kReplyAreaSize, 4) || !sized(kSkippedRecords, 4)) return false;
  const std::uint32_t size = getU32BE(p[kReplyAreaSize].data.data());
  return size == 0 || (p[kReplyArea].usage != 1 && size == p[kReplyArea].data.size());
}

bool hasReplyArea(const std::vector<ProgramParameter>& p) {
  return p.size() == kReplyAreaParameters && getU32BE(p[kReplyAreaSize].data.data()) != 0;
}

bool leaveAnswer(HostCall& call, UserSpaces& spaces, std::vector<ProgramParameter>& p,
                 std::span<const std::uint8_t> area, std::vector<std::uint8_t> space) {
  std::uint32_t length = 0;
  if (hasReplyArea(p)) {
    auto& out = p[kReplyArea].data;
    std::fill(out.begin(), out.end(), 0);
    std::copy_n(area.begin(), std::min(area.size(), out.size()), out.begin());
    length = static_cast<std::uint32_t>(area.size());
  } else {
    const std::uint32_t ccsid = call.job.textCcsid();
    std::string library = fieldText(p[kLibrary].data, ccsid);
    if (library == "*CURLIB") library = currentLibraryOf(call.job);
    if (!call.model.libraryExists(library)) {
      return call.fail("CPF2110", "Library &1 not found.", {library});
    }
    length = static_cast<std::uint32_t>(space.size());
    spaces.put(library, fieldText(p[kProgramName].data, ccsid), std::move(space));
  }
  putU32BE(p[kReplyPosition].data.data(), length);
  return true;
}

void addDispatcherProgram(HostPrograms& programs, UserSpaces& spaces) {
  programs.addProgram("QGPL", kDispatcher, [&spaces](HostCall& call, auto& parameters) {
    return dispatch(call, spaces, parameters);
  });
}

}  // namespace merl::hostsim
