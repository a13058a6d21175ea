#include "runtime/datastream/roc/roc_reply.h"

#include "runtime/datastream/roc/roc_message.h"

namespace {

constexpr U4 kHostFailure = 0x30000000;

}  // namespace

U4 RocReply::decodeReply(RocEnvelope& reply, HostMessageArea* messageArea, U2 ccsid) {
  DsItem* outer = reply.find(RocOuterReply::kCodePoint);
  DsItem* inner = outer ? outer->find(RocInnerReply::kCodePoint) : nullptr;
  if (inner == nullptr) return 1;
  auto* returnCode = dynamic_cast<RocReturnCodeItem*>(inner->find(RocReturnCodeItem::kCodePoint));
  if (returnCode == nullptr) return 0;
  const U4 rc = returnCode->returnCode() | kHostFailure;
  auto* messages =
      dynamic_cast<RocMessageListItem*>(returnCode->find(RocMessageListItem::kCodePoint));
  if (messages == nullptr) return rc;
  U2 offset = 0;  // shared by the messages of this reply
  for (DsItem* child = messages->firstChild(); child != nullptr; child = messages->nextChild()) {
    auto* message = dynamic_cast<RocMessage*>(child);
    if (message == nullptr) continue;
    if (messageArea != nullptr)
      message->storeInArea(ccsid, messageArea, offset);
    else
      message->logMessage(ccsid);
  }
  return rc;
}
