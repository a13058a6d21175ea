// The programs of the product's library on the simulated host.

#include "common/host_api_formats.h"
#include "hostsim/base/host_text.h"
#include "hostsim/model/host_model.h"
#include "hostsim/programs/host_programs.h"

namespace merl::hostsim {
namespace {

using namespace merl::hostapi;

// VDESYSVAL: one output parameter of 1 character, "1" on a double-byte system, else "0".
bool reportDoubleByte(HostCall& call, std::vector<ProgramParameter>& p) {
  if (p.size() != 1 || p[0].data.size() != 1 || p[0].usage == 1) {
    return call.fail("CPD0172", "Parameters passed on CALL do not match those required.");
  }
  p[0].data = fromUtf8(call.model.doubleByte() ? "1" : "0", call.job.textCcsid());
  return true;
}

}  // namespace

void addProductPrograms(HostPrograms& programs) {
  programs.addProgram(kProductLibrary, kDoubleByteProgram, reportDoubleByte);
}

}  // namespace merl::hostsim
