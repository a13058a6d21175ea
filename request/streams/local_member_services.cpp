// The workstation's member services. The workstation-local server that carries them out on
// workstation files is not part of this library yet: until it is, each answers 7 (not
// available for this server), as every other request of the workstation-local server does.

#include "request/streams/local_member_services.h"

#include "common/request_protocol.h"

namespace merl::request {

std::uint16_t localLock(const char*, MemberStamp*, std::uint32_t) { return kAdeNotAvailable; }

std::uint16_t localGetFileInfo(const char*, std::uint32_t, char*, std::uint16_t) {
  return kAdeNotAvailable;
}

std::uint16_t localSetFileInfo(const char*, const char*, std::uint32_t) { return kAdeNotAvailable; }

std::uint16_t localGetDateTime(const char*, AdeDateTimeEntry*, std::uint32_t) {
  return kAdeNotAvailable;
}

std::uint16_t localSetDateTime(const char*, std::uint32_t, std::uint16_t*, AdeDateTime) {
  return kAdeNotAvailable;
}

}  // namespace merl::request
