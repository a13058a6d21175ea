// The default hooks of whole-member transfers.

#include "request/streams/member_transfer_hooks.h"

#include "common/request_protocol.h"

namespace merl::request {

namespace {

std::uint16_t noFileInfo(const char*, const char*, std::uint32_t, char*, std::uint16_t) {
  return kAdeNotAvailable;
}

}  // namespace

MemberTransferHooks& memberTransferHooks() {
  static MemberTransferHooks current{noFileInfo, noFileInfo};
  return current;
}

}  // namespace merl::request
