#include "outside/gwqchapi/host_api_call.h"

#include <algorithm>
#include <limits>

#include "common/host_api_formats.h"
#include "platform/base/byte_order.h"
#include "outside/gwqchapi/gwqchapi.h"
#include "runtime/host/api/conversion_exports.h"
#include "runtime/host/api/host_command_exports.h"

namespace merl::gwqchapi {

namespace {

using namespace merl::hostapi;

constexpr U2 kInputOutput = 3;
constexpr U2 kOutput = 2;
// The parameter list counts lengths and offsets in 16 bits.
constexpr std::size_t kMaxData = std::numeric_limits<U2>::max();

thread_local std::string server;

}  // namespace

const std::string& threadServer() { return server; }
void setThreadServer(std::string address) { server = std::move(address); }

HostApiCall::HostApiCall(const std::string& server) : server_(server), list_{0, 0} {
  result_ = WVCC_Get_Server_CCSID(server_.c_str(), &ccsid_);
}

std::size_t HostApiCall::add(std::vector<std::uint8_t> bytes, U2 usage) {
  const std::size_t index = list_[1];
  if (result_ == 0 && bytes.size() > kMaxData - data_.size()) result_ = GWQCHAPI_INVALID;
  if (result_ != 0) return index;
  list_.insert(list_.end(), {static_cast<U2>(data_.size()), static_cast<U2>(bytes.size()), usage});
  data_.insert(data_.end(), bytes.begin(), bytes.end());
  list_[0] = static_cast<U2>(data_.size());
  ++list_[1];
  return index;
}

std::size_t HostApiCall::addText(std::string_view text, std::size_t width) {
  std::string field(text.substr(0, width));
  field.resize(width, ' ');
  if (result_ == 0 && width != 0) {
    result_ = WVCR_Convert_BPString_To_Ccsid(field.data(), static_cast<int>(width), ccsid_);
  }
  return add(std::vector<std::uint8_t>(field.begin(), field.end()), kInputOutput);
}

std::size_t HostApiCall::addU32(std::uint32_t value) {
  std::vector<std::uint8_t> bytes(4);
  putU32BE(bytes.data(), value);
  return add(std::move(bytes), kInputOutput);
}

std::size_t HostApiCall::addBytes(std::span<const std::uint8_t> bytes) {
  return add(std::vector<std::uint8_t>(bytes.begin(), bytes.end()), kInputOutput);
}

std::size_t HostApiCall::addOutput(std::size_t length) {
  if (result_ == 0 && length > kMaxData) result_ = GWQCHAPI_INVALID;
  return add(std::vector<std::uint8_t>(result_ == 0 ? length : 0), kOutput);
}

std::size_t HostApiCall::addErrorCode(const void* callerErrorCode) {
  const std::uint32_t provided = getU32LE(static_cast<const unsigned char*>(callerErrorCode));
  // The host checks bytes provided against the parameter's length; from 1 to 7 it refuses them
  // itself, so the parameter is never shorter than the header it would write.
  if (result_ == 0 && provided > kMaxData) result_ = GWQCHAPI_INVALID;
  std::vector<std::uint8_t> bytes(std::max<std::size_t>(result_ == 0 ? provided : 0, 8), 0);
  putU32BE(bytes.data(), provided);
  return add(std::move(bytes), kInputOutput);
}

int HostApiCall::run(const char* program) {
  if (result_ != 0) return result_;
  const std::vector<U2> sent = list_;
  result_ = WVCC_Run_Server_Pgm(program, server_.c_str(), list_.data(), data_.data(), nullptr);
  if (result_ != 0) return result_;
  // Over TCP/IP the run-time library packs the outputs from offset 0 and rewrites the list;
  // every parameter here is an output, so each must come back, inside the data and no longer
  // than it went (the callers' receivers are that long).
  bool whole = list_[1] == sent[1];
  for (std::size_t i = 0; whole && i < list_[1]; ++i) {
    const std::size_t offset = list_[2 + 3 * i];
    const std::size_t length = list_[3 + 3 * i];
    whole = offset <= data_.size() && length <= data_.size() - offset && length <= sent[3 + 3 * i];
  }
  if (!whole) result_ = GWQCHAPI_INVALID;
  return result_;
}

std::span<const std::uint8_t> HostApiCall::output(std::size_t index) const {
  if (result_ != 0 || index >= list_[1]) return {};
  return std::span(data_).subspan(list_[2 + 3 * index], list_[3 + 3 * index]);
}

int HostApiCall::fromHost(std::span<const std::uint8_t> field, char* out) const {
  std::copy(field.begin(), field.end(), out);
  if (field.empty()) return 0;
  return WVCR_Convert_BPString_From_Ccsid(out, static_cast<int>(field.size()), ccsid_);
}

int HostApiCall::finishErrorCode(std::size_t index, void* callerErrorCode) const {
  auto* caller = static_cast<unsigned char*>(callerErrorCode);
  const std::uint32_t provided = getU32LE(caller);
  if (provided < kErrorIdOffset) return result_;
  if (result_ != 0) {
    putU32LE(caller + kErrorAvailableOffset, 0);
    return result_;
  }
  const std::span<const std::uint8_t> host = output(index);
  const std::uint32_t available =
      host.size() >= kErrorIdOffset ? getU32BE(host.data() + kErrorAvailableOffset) : 0;
  putU32LE(caller + kErrorAvailableOffset, available);
  if (available == 0) return 0;
  // The id (converted), then the reserved byte and the exception data (as the host holds
  // them), as far as the caller provided room and the host wrote.
  const std::size_t end = std::min<std::size_t>({provided, host.size(), available});
  if (end > kErrorIdOffset) {
    const std::size_t idEnd = std::min(end, kErrorIdOffset + kErrorIdLength);
    const int code = fromHost(host.subspan(kErrorIdOffset, idEnd - kErrorIdOffset),
                              reinterpret_cast<char*>(caller + kErrorIdOffset));
    if (code != 0) return code;
    std::copy(host.begin() + static_cast<std::ptrdiff_t>(idEnd),
              host.begin() + static_cast<std::ptrdiff_t>(end), caller + idEnd);
  }
  return GWQCHAPI_EXCEPTION;
}

}  // namespace merl::gwqchapi
