// The default hooks of whole-member transfers.

#include "request/streams/member_transfer_hooks.h"

#include "common/request_protocol.h"
#include "request/ktxcreq.h"

namespace merl::request {

namespace {

constexpr std::uint16_t kNameNotDerived = 385;

std::uint16_t noNameMapping(const char*, const char*, char*) { return kNameNotDerived; }

}  // namespace

MemberTransferHooks& memberTransferHooks() {
  static MemberTransferHooks current{AdeGetFileInfo, VDEGetFileInfo, noNameMapping, noNameMapping};
  return current;
}

}  // namespace merl::request
