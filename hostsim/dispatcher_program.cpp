// KTXDSPCH, the host program that the workstation daemon calls for every daemon-served request.
//
// Its parameters, as the daemon passes them (numbers U4 big-endian, texts in the job's CCSID):
//   1 request data (L bytes)      2 L                          3 library of the reply space (10)
//   4 request program name (10)   5 reply position or count    6 option (10)
//   7 server alias (9)
// and for a request whose answer comes back in the call itself:
//   8 size of the reply area      9 reply area (output)        10 piece count
//
// The request programs "VDEEXECUTE" and "VSNDEXCREQ" run the host command of their request in
// the calling job (host_job_commands.h); their answer's records go into the user space as a
// host program leaves them there (u16 length and bytes each, then the end of the data). The
// request programs of the member services (request_programs.h) answer their requests. Every
// other request is answered alike with the reply record
//   U4 L, the request program name (10, as received), the request data
// which goes into the reply area (cut to its size) when there is one, else into the user space
// named after the request program in the library of parameter 3 (created or replaced).
// Parameter 5 receives the length of the answer. Parameters that do not match this list, a blank
// program name or a library that does not exist fail the call.
//
// It lives in QGPL, which every job's library list holds, so that "*LIBL/KTXDSPCH" is found
// without the product library.

#include <algorithm>

#include "hostsim/host_job_commands.h"
#include "hostsim/host_model.h"
#include "hostsim/host_programs.h"
#include "hostsim/host_text.h"
#include "hostsim/record_reader.h"
#include "hostsim/request_programs.h"
#include "hostsim/user_spaces.h"
#include "platform/base/byte_order.h"

namespace merl::hostsim {
namespace {

enum Parameter : std::size_t {
  kRequestData,
  kRequestLength,
  kLibrary,
  kProgramName,
  kReplyPosition,
  kOption,
  kAlias,
  kReplyAreaSize,
  kReplyArea,
  kPieceCount,
};
constexpr std::size_t kSpaceParameters = 7;
constexpr std::size_t kReplyAreaParameters = 10;

bool parametersMatch(const std::vector<ProgramParameter>& p) {
  if (p.size() != kSpaceParameters && p.size() != kReplyAreaParameters) return false;
  auto sized = [&](std::size_t i, std::size_t n) { return p[i].data.size() == n; };
  if (!sized(kRequestLength, 4) || !sized(kLibrary, 10) || !sized(kProgramName, 10) ||
      !sized(kReplyPosition, 4) || !sized(kOption, 10) || !sized(kAlias, 9) ||
      getU32BE(p[kRequestLength].data.data()) != p[kRequestData].data.size() ||
      p[kReplyPosition].usage == 1) {
    return false;
  }
  if (p.size() == kSpaceParameters) return true;
  return sized(kReplyAreaSize, 4) && sized(kPieceCount, 4) && p[kReplyArea].usage != 1 &&
         getU32BE(p[kReplyAreaSize].data.data()) == p[kReplyArea].data.size();
}

bool dispatch(HostCall& call, UserSpaces& spaces, std::vector<ProgramParameter>& p) {
  if (!parametersMatch(p)) {
    return call.fail("CPD0172", "Parameters passed on CALL do not match those required.");
  }
  const std::uint32_t ccsid = call.job.textCcsid();
  const std::string program = fieldText(p[kProgramName].data, ccsid);
  if (program.empty()) {
    return call.fail("CPD0172", "Parameters passed on CALL do not match those required.");
  }

  const auto& data = p[kRequestData].data;
  std::vector<std::uint8_t> record;
  if (program == "VDEEXECUTE" || program == "VSNDEXCREQ") {
    try {
      record = userSpaceRecords(answerCommandRequest(call.model, call.job, call.programs, data));
    } catch (const MalformedRecord& e) {
      return call.fail("CPF9898", "Request not valid: &1.", {e.what()});
    }
  } else if (auto answer = requestProgramAnswer(call.model, call.job, program, data)) {
    record = std::move(*answer);
  } else {
    record.resize(4);
    putU32BE(record.data(), static_cast<std::uint32_t>(data.size()));
    record.insert(record.end(), p[kProgramName].data.begin(), p[kProgramName].data.end());
    record.insert(record.end(), data.begin(), data.end());
  }

  if (p.size() == kReplyAreaParameters) {
    auto& area = p[kReplyArea].data;
    std::fill(area.begin(), area.end(), 0);
    std::copy_n(record.begin(), std::min(record.size(), area.size()), area.begin());
  } else {
    std::string library = fieldText(p[kLibrary].data, ccsid);
    if (library == "*CURLIB") library = currentLibraryOf(call.job);
    if (!call.model.libraryExists(library)) {
      return call.fail("CPF2110", "Library &1 not found.", {library});
    }
    spaces.put(library, program, record);
  }
  putU32BE(p[kReplyPosition].data.data(), static_cast<std::uint32_t>(record.size()));
  return true;
}

}  // namespace

void addDispatcherProgram(HostPrograms& programs, UserSpaces& spaces) {
  programs.addProgram("QGPL", "KTXDSPCH", [&spaces](HostCall& call, auto& parameters) {
    return dispatch(call, spaces, parameters);
  });
}

}  // namespace merl::hostsim
