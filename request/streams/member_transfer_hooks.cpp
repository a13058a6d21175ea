// The default hooks of whole-member transfers.

#include "request/streams/member_transfer_hooks.h"

#include "common/request_protocol.h"

namespace merl::request {

namespace {

constexpr std::uint16_t kNameNotDerived = 385;

std::uint16_t noFileInfo(const char*, const char*, std::uint32_t, char*, std::uint16_t) {
  return kAdeNotAvailable;
}
std::uint16_t noNameMapping(const char*, const char*, char*) { return kNameNotDerived; }

}  // namespace

MemberTransferHooks& memberTransferHooks() {
  static MemberTransferHooks current{noFileInfo, noFileInfo, noNameMapping, noNameMapping};
  return current;
}

}  // namespace merl::request
