// The default hooks of whole-member transfers.

#include "request/streams/transfer/member_transfer_hooks.h"

#include "request/ktxcreq.h"

namespace merl::request {

MemberTransferHooks& memberTransferHooks() {
  static MemberTransferHooks current{AdeGetFileInfo, VDEGetFileInfo};
  return current;
}

}  // namespace merl::request
