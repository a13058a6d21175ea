// System programs of the simulated host that clients call directly.

#include <algorithm>
#include <optional>

#include "common/host_api_formats.h"
#include "hostsim/base/host_text.h"
#include "hostsim/model/host_model.h"
#include "hostsim/programs/api_error_code.h"
#include "hostsim/programs/host_programs.h"
#include "platform/base/byte_order.h"

namespace merl::hostsim {
namespace {

using namespace merl::hostapi;

// Where the job's identity lies in every job-information format (it ends before byte 64), and the
// fields of JOBI0400.
constexpr std::size_t kJobNameOffset = 8;
constexpr std::size_t kUserNameOffset = 18;
constexpr std::size_t kJobNumberOffset = 28;
constexpr std::size_t kInternalIdOffset = 34;
constexpr std::size_t kStatusOffset = 50;
constexpr std::size_t kJobTypeOffset = 60;
constexpr std::size_t kJobi0400Length = 376;
constexpr std::size_t kCcsidOffset = 300;
constexpr std::size_t kDefaultCcsidOffset = 372;  // the CCSID texts are read in, never 65535

void putField(std::vector<std::uint8_t>& out, std::size_t at, const std::string& text,
              std::size_t width, std::uint32_t ccsid) {
  auto f = fixedField(text, width, ccsid);
  std::copy(f.begin(), f.end(), out.begin() + static_cast<std::ptrdiff_t>(at));
}

bool parametersMismatch(HostCall& call) {
  return call.fail("CPD0172", "Parameters passed on CALL do not match those required.");
}

// Copies a formatted answer into the receiver: bytes returned and available first, then as much
// as the receiver length allows.
void answer(std::vector<std::uint8_t> info, std::uint32_t length, std::vector<std::uint8_t>& out) {
  const std::size_t returned = std::min<std::size_t>(length, info.size());
  putU32BE(info.data() + kBytesReturnedOffset, static_cast<std::uint32_t>(returned));
  putU32BE(info.data() + kBytesAvailableOffset, static_cast<std::uint32_t>(info.size()));
  std::copy_n(info.begin(), returned, out.begin());
}

std::vector<std::uint8_t> jobi0400(const Job& job, std::uint32_t ccsid) {
  std::vector<std::uint8_t> info(kJobi0400Length, blankOf(ccsid));
  putU32BE(info.data() + kCcsidOffset, job.ccsid);
  putU32BE(info.data() + kDefaultCcsidOffset, job.textCcsid());
  return info;
}

// The library list: the system part, no product libraries, the current library, the user part.
std::vector<std::uint8_t> jobi0700(const Job& job, std::uint32_t ccsid) {
  const std::vector<std::string>& system = Job::systemLibraries();
  const std::size_t current = job.currentLibrary.empty() ? 0 : 1;
  std::vector<std::uint8_t> info(kJobiLibrariesOffset, blankOf(ccsid));
  putU32BE(info.data() + kJobiSystemCountOffset, static_cast<std::uint32_t>(system.size()));
  putU32BE(info.data() + kJobiProductCountOffset, 0);
  putU32BE(info.data() + kJobiCurrentCountOffset, static_cast<std::uint32_t>(current));
  putU32BE(info.data() + kJobiUserCountOffset,
           static_cast<std::uint32_t>(job.userLibraries.size()));
  for (const std::string& library : job.libraryList()) {
    auto entry = fixedField(library, kJobiLibraryEntryLength, ccsid);
    info.insert(info.end(), entry.begin(), entry.end());
  }
  return info;
}

// QUSRJOBI: receiver (output), receiver length (4-byte binary), format name (8), qualified job
// name (26: "*" for the caller's job, else name, user and number of any active job at 0, 10 and
// 20), internal job identifier (16).
bool retrieveJobInformation(HostCall& call, std::vector<ProgramParameter>& p) {
  const std::uint32_t ccsid = call.job.textCcsid();
  if (p.size() < 5 || p[0].usage == 1 || p[1].data.size() != 4 ||
      p[2].data.size() != kFormatNameLength || p[3].data.size() != 26 || p[4].data.size() != 16) {
    return parametersMismatch(call);
  }
  std::uint32_t length = getU32BE(p[1].data.data());
  if (length < 8 || length > p[0].data.size()) {
    return call.fail("CPF3C24", "Length of the receiver variable is not valid.");
  }
  std::string format = fieldText(p[2].data, ccsid);
  if (format != "JOBI0400" && format != kJobi0700) {
    return call.fail("CPF3C21", "Format name &1 is not valid.", {format});
  }
  std::optional<Job> other;
  if (fieldText(p[3].data, ccsid) != "*") {
    const std::span<const std::uint8_t> qualified(p[3].data);
    std::string name = upperCase(fieldText(qualified.subspan(0, 10), ccsid));
    std::string user = upperCase(fieldText(qualified.subspan(10, 10), ccsid));
    std::string number = fieldText(qualified.subspan(20, 6), ccsid);
    other = call.model.activeJob(name, user, number);
    if (!other) {
      return call.fail("CPF3C53", "Job &1/&2/&3 not found.", {number, user, name});
    }
  }
  const Job& job = other ? *other : call.job;

  std::vector<std::uint8_t> info = format == kJobi0700 ? jobi0700(job, ccsid) : jobi0400(job, ccsid);
  putField(info, kJobNameOffset, job.name, 10, ccsid);
  putField(info, kUserNameOffset, job.user, 10, ccsid);
  putField(info, kJobNumberOffset, job.numberText(), 6, ccsid);
  std::fill_n(info.begin() + kInternalIdOffset, 16, 0);
  putU32BE(info.data() + kInternalIdOffset, job.number);
  putField(info, kStatusOffset, "*ACTIVE", 10, ccsid);
  putField(info, kJobTypeOffset, "B", 1, ccsid);
  answer(std::move(info), length, p[0].data);
  return true;
}

// QSYRUSRI: receiver (output), receiver length (4-byte binary), format name (8), user profile
// (10: "*CURRENT" for the job's user), error code. USRI0300 carries the profile's name and its
// current library ("*CRTDFT" when it has none).
bool retrieveUserInformation(HostCall& call, std::vector<ProgramParameter>& p) {
  const std::uint32_t ccsid = call.job.textCcsid();
  if (p.size() != 5 || p[0].usage == 1 || p[1].data.size() != 4 ||
      p[2].data.size() != kFormatNameLength || p[3].data.size() != kNameLength ||
      p[4].data.size() < 4 || p[4].usage == 1) {
    return parametersMismatch(call);
  }
  auto& errorCode = p[4].data;
  if (!acceptErrorCode(call, errorCode)) return false;
  if (auto refused = refuseReceiverOrFormat(call, p, errorCode, ccsid, kUsri0300)) return *refused;
  const std::uint32_t length = getU32BE(p[1].data.data());
  std::string name = upperCase(fieldText(p[3].data, ccsid));
  if (name == "*CURRENT") name = call.job.user;
  const std::optional<UserProfile> profile = call.model.user(name);
  if (!profile) {
    return reportApiError(call, errorCode,
                          {"CPF2204", "User profile &1 not found.", {name}, p[3].data});
  }
  std::vector<std::uint8_t> info(kUsri0300Length, blankOf(ccsid));
  putField(info, kUsriProfileOffset, profile->name, kNameLength, ccsid);
  putField(info, kUsriCurrentLibraryOffset,
           profile->currentLibrary.empty() ? kNoCurrentLibrary : profile->currentLibrary,
           kNameLength, ccsid);
  answer(std::move(info), length, p[0].data);
  return true;
}

// QCNSKSVR: starts the host side of a workstation redirector; two character parameters.
bool startRedirector(HostCall& call, std::vector<ProgramParameter>& p) {
  if (p.size() != 2) return parametersMismatch(call);
  return true;
}

}  // namespace

void addSystemPrograms(HostPrograms& programs) {
  programs.addProgram("QSYS", "QUSRJOBI", retrieveJobInformation);
  programs.addProgram("QSYS", "QSYRUSRI", retrieveUserInformation);
  programs.addProgram("QSYS", "QCNSKSVR", startRedirector);
}

}  // namespace merl::hostsim
