#include "request/services/signon/remote_program.h"

#include <algorithm>
#include <cstring>

#include "common/host_api_formats.h"
#include "platform/base/byte_order.h"
#include "registry/active_entry.h"
#include "request/streams/transport/internal_error.h"
#include "runtime/host/api/conversion_exports.h"
#include "runtime/host/api/host_command_exports.h"

namespace merl::request {
namespace {

using namespace merl::hostapi;

// The run's message area: its capacity (the run-time library writes within it) and room.
constexpr U2 kMessageAreaLength = 140;
constexpr int kTransportFailure = 133;

}  // namespace

std::optional<std::string> activeAddress(const char* server, const char* notActive) {
  const std::optional<ActTabEntry> entry =
      server != nullptr && *server != '\0' ? registry::activeEntryCopy(server) : std::nullopt;
  if (!entry) {
    if (notActive != nullptr) adeInternalError(std::string(notActive) + (server ? server : ""));
    return std::nullopt;
  }
  return std::string(entry->xcb.address, strnlen(entry->xcb.address, sizeof entry->xcb.address));
}

RemoteProgram::RemoteProgram(std::size_t areaLength, std::span<const Parameter> parameters,
                             std::size_t passed)
    : area_(areaLength, 0) {
  list_[0] = static_cast<U2>(areaLength);
  list_[1] = static_cast<U2>(passed);
  for (std::size_t i = 0; i < parameters.size(); ++i) {
    list_[2 + 3 * i] = parameters[i].offset;
    list_[3 + 3 * i] = parameters[i].length;
    list_[4 + 3 * i] = parameters[i].usage;
  }
}

void RemoteProgram::putU32(std::size_t offset, std::uint32_t value) {
  putU32BE(area_.data() + offset, value);
}

std::uint32_t RemoteProgram::u32(std::size_t offset) const {
  return getU32BE(area_.data() + offset);
}

int RemoteProgram::putText(std::size_t offset, const char* text, std::size_t width, U2 ccsid) {
  char* field = reinterpret_cast<char*>(area_.data() + offset);
  const std::size_t length = text ? strnlen(text, width) : 0;
  std::memset(field, ' ', width);
  if (length != 0) std::memcpy(field, text, length);
  return WVCR_Convert_BPString_To_Ccsid(field, static_cast<int>(width), ccsid);
}

int RemoteProgram::run(const char* api, const std::string& address) {
  const std::string program = std::string("*LIBL/") + api;
  const std::array<U2, 77> sent = list_;
  std::array<std::uint8_t, kMessageAreaLength> messages{};
  putU16LE(messages.data(), kMessageAreaLength);
  const int result =
      WVCC_Run_Server_Pgm(program.c_str(), address.c_str(), list_.data(), area_.data(),
                          reinterpret_cast<HostMessageArea*>(messages.data()));
  if (result != 0) return result;
  // Over TCP/IP the outputs come back packed from offset 0 with the list rewritten: put each
  // back where it went, never longer than it went.
  if (list_[1] != sent[1]) return kTransportFailure;
  const std::vector<std::uint8_t> returned = area_;
  for (std::size_t i = 0; i < sent[1]; ++i) {
    const std::size_t offset = list_[2 + 3 * i];
    const std::size_t length = list_[3 + 3 * i];
    if (offset > returned.size() || length > returned.size() - offset || length > sent[3 + 3 * i]) {
      return kTransportFailure;
    }
    std::copy_n(returned.begin() + static_cast<std::ptrdiff_t>(offset), length,
                area_.begin() + sent[2 + 3 * i]);
  }
  list_ = sent;
  return 0;
}

void copyErrorCodeBack(const std::uint8_t* hostErrorCode, void* errorCode, U2 ccsid) {
  auto* caller = static_cast<std::uint8_t*>(errorCode);
  const std::size_t provided = std::min<std::size_t>(getU32LE(caller), kErrorCodeSize);
  if (provided < kErrorIdOffset) return;
  const std::uint32_t available = getU32BE(hostErrorCode + kErrorAvailableOffset);
  putU32LE(caller + kErrorAvailableOffset, available);
  if (available == 0 || provided == kErrorIdOffset) return;
  std::vector<std::uint8_t> rest(hostErrorCode + kErrorIdOffset, hostErrorCode + provided);
  char* text = reinterpret_cast<char*>(rest.data());
  const std::size_t idLength = std::min(rest.size(), kErrorIdLength);
  WVCR_Convert_BPString_From_Ccsid(text, static_cast<int>(idLength), ccsid);
  if (rest.size() > kErrorDataOffset - kErrorIdOffset) {
    WVCR_Convert_BPString_From_Ccsid(
        text + (kErrorDataOffset - kErrorIdOffset),
        static_cast<int>(rest.size() - (kErrorDataOffset - kErrorIdOffset)), ccsid);
  }
  std::copy(rest.begin(), rest.end(), caller + kErrorIdOffset);
}

}  // namespace merl::request
