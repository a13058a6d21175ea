#include "hostsim/programs/api_error_code.h"

#include <algorithm>

#include "common/host_api_formats.h"
#include "hostsim/base/host_text.h"
#include "platform/base/byte_order.h"

namespace merl::hostsim {

using namespace merl::hostapi;

bool acceptErrorCode(HostCall& call, std::vector<std::uint8_t>& errorCode) {
  const std::uint32_t provided = getU32BE(errorCode.data());
  if ((provided != 0 && provided < kErrorIdOffset) || provided > errorCode.size()) {
    return call.fail("CPF3CF1", "Error code parameter not valid.");
  }
  if (provided != 0) putU32BE(errorCode.data() + kErrorAvailableOffset, 0);
  return true;
}

bool reportApiError(HostCall& call, std::vector<std::uint8_t>& errorCode, const ApiError& error) {
  const std::uint32_t provided = getU32BE(errorCode.data());
  if (provided == 0) return call.fail(error.id, error.text, error.inserts);
  const std::uint32_t ccsid = call.job.textCcsid();
  std::vector<std::uint8_t> out(kErrorDataOffset, 0);
  auto id = fixedField(error.id, kErrorIdLength, ccsid);
  std::copy(id.begin(), id.end(), out.begin() + kErrorIdOffset);
  out.insert(out.end(), error.data.begin(), error.data.end());
  putU32BE(out.data(), provided);
  putU32BE(out.data() + kErrorAvailableOffset, static_cast<std::uint32_t>(out.size()));
  std::copy_n(out.begin() + kErrorAvailableOffset,
              std::min<std::size_t>(provided, out.size()) - kErrorAvailableOffset,
              errorCode.begin() + kErrorAvailableOffset);
  return true;
}

std::optional<bool> refuseReceiverOrFormat(HostCall& call, std::vector<ProgramParameter>& p,
                                           std::vector<std::uint8_t>& errorCode,
                                           std::uint32_t ccsid, std::string_view format) {
  const std::uint32_t length = getU32BE(p[1].data.data());
  if (length < 8 || length > p[0].data.size()) {
    return reportApiError(call, errorCode,
                          {"CPF3C24", "Length of the receiver variable is not valid.", {}, {}});
  }
  const std::string given = fieldText(p[2].data, ccsid);
  if (given != format) {
    return reportApiError(call, errorCode,
                          {"CPF3C21", "Format name &1 is not valid.", {given}, p[2].data});
  }
  return std::nullopt;
}

}  // namespace merl::hostsim
