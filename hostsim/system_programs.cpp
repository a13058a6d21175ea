// System programs of the simulated host that clients call directly.

#include <algorithm>
#include <optional>

#include "hostsim/host_model.h"
#include "hostsim/host_programs.h"
#include "hostsim/host_text.h"
#include "platform/base/byte_order.h"

namespace merl::hostsim {
namespace {

// The job-information format that clients ask for, and where its fields lie.
constexpr std::size_t kJobi0400Length = 376;
constexpr std::size_t kJobNameOffset = 8;
constexpr std::size_t kUserNameOffset = 18;
constexpr std::size_t kJobNumberOffset = 28;
constexpr std::size_t kInternalIdOffset = 34;
constexpr std::size_t kStatusOffset = 50;
constexpr std::size_t kJobTypeOffset = 60;
constexpr std::size_t kCcsidOffset = 300;
constexpr std::size_t kDefaultCcsidOffset = 372;  // the CCSID texts are read in, never 65535

void putField(std::vector<std::uint8_t>& out, std::size_t at, const std::string& text,
              std::size_t width, std::uint32_t ccsid) {
  auto f = fixedField(text, width, ccsid);
  std::copy(f.begin(), f.end(), out.begin() + static_cast<std::ptrdiff_t>(at));
}

// QUSRJOBI: receiver (output), receiver length (4-byte binary), format name (8), qualified job
// name (26: "*" for the caller's job, else name, user and number of any active job at 0, 10 and
// 20), internal job identifier (16).
bool retrieveJobInformation(HostCall& call, std::vector<ProgramParameter>& p) {
  const std::uint32_t ccsid = call.job.textCcsid();
  if (p.size() < 5 || p[0].usage == 1 || p[1].data.size() != 4 || p[2].data.size() != 8 ||
      p[3].data.size() != 26 || p[4].data.size() != 16) {
    return call.fail("CPD0172", "Parameters passed on CALL do not match those required.");
  }
  std::uint32_t length = getU32BE(p[1].data.data());
  if (length < 8 || length > p[0].data.size()) {
    return call.fail("CPF3C24", "Length of the receiver variable is not valid.");
  }
  std::string format = fieldText(p[2].data, ccsid);
  if (format != "JOBI0400") return call.fail("CPF3C21", "Format name &1 is not valid.", {format});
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

  std::vector<std::uint8_t> info(kJobi0400Length, blankOf(ccsid));
  putU32BE(info.data(), static_cast<std::uint32_t>(std::min<std::size_t>(length, info.size())));
  putU32BE(info.data() + 4, static_cast<std::uint32_t>(info.size()));
  putField(info, kJobNameOffset, job.name, 10, ccsid);
  putField(info, kUserNameOffset, job.user, 10, ccsid);
  putField(info, kJobNumberOffset, job.numberText(), 6, ccsid);
  std::fill_n(info.begin() + kInternalIdOffset, 16, 0);
  putU32BE(info.data() + kInternalIdOffset, job.number);
  putField(info, kStatusOffset, "*ACTIVE", 10, ccsid);
  putField(info, kJobTypeOffset, "B", 1, ccsid);
  putU32BE(info.data() + kCcsidOffset, job.ccsid);
  putU32BE(info.data() + kDefaultCcsidOffset, job.textCcsid());
  std::copy_n(info.begin(), std::min<std::size_t>(length, info.size()), p[0].data.begin());
  return true;
}

// QCNSKSVR: starts the host side of a workstation redirector; two character parameters.
bool startRedirector(HostCall& call, std::vector<ProgramParameter>& p) {
  if (p.size() != 2) {
    return call.fail("CPD0172", "Parameters passed on CALL do not match those required.");
  }
  return true;
}

}  // namespace

void addSystemPrograms(HostPrograms& programs) {
  programs.addProgram("QSYS", "QUSRJOBI", retrieveJobInformation);
  programs.addProgram("QSYS", "QCNSKSVR", startRedirector);
}

}  // namespace merl::hostsim
