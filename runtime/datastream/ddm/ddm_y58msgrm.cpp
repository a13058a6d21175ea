#include "runtime/datastream/ddm/ddm_y58msgrm.h"

#include <string>
#include <vector>

#include "runtime/datastream/ddm/ddm_code_points.h"
#include "runtime/datastream/ddm/ddm_ll_cp_item.h"
#include "runtime/datastream/ddm/ddm_value_items.h"
#include "runtime/host/conversation/conversation.h"
#include "runtime/host/frame/ddm_global.h"
#include "runtime/host/frame/error_log.h"
#include "runtime/host/frame/message_text.h"
#include "runtime/host/frame/wvcc_exceptions.h"

namespace {

U2 hostCcsid() {
  Conversation* conversation = Conversation::current();
  const U2 ccsid = conversation ? conversation->dataStreamCcsid() : 0;
  return ccsid != 0 ? ccsid : DdmY58msgrm::kDefaultDataStreamCcsid;
}

bool runsHandler(const std::string& type) { return type == "15" || type == "14" || type == "F0"; }

// The handler's answer for `id`; it gets a zero-terminated copy, never the library's own text.
int callMsgHandler(const std::string& id) {
  ErrorLog* log = DdmGlobal::errorLog();
  if (log == nullptr) return 1;
  std::vector<char> copy(id.begin(), id.end());
  copy.push_back('\0');
  return log->callMsgHandler(copy.data());
}

}  // namespace

DdmY58msgrm::DdmY58msgrm()
    : DdmReplyMessage(DdmCodePoint::kHostMessageReply, "Yarrow/58 specific message") {}

void DdmY58msgrm::decompose(DsBytes data, U4& pos) {
  const U2 ccsid = hostCcsid();
  DdmReplyMessage::decompose(data, pos);

  // Each field converted in place in its parameter; absent, it keeps `text`.
  auto field = [&](U2 codePoint, std::string text) {
    if (auto* value = ddmPayload<DdmCharString>(findChild(codePoint))) {
      value->translate(ccsid);
      text = value->text();
    }
    return text;
  };

  const std::string id = field(DdmCodePoint::kHostMessageId, {});
  if (id.empty()) {
    // Expected to carry a severity instead; without one there is nothing to report.
    auto* severity = ddmPayload<DsU2Item>(findChild(DdmCodePoint::kSeverityCode));
    if (severity != nullptr && severity->value() != 0)
      logError(wvcc::messageText(190, std::to_string(severity->value())));
  }
  const std::string text = field(DdmCodePoint::kHostMessageData, {});
  const std::string type = field(DdmCodePoint::kHostMessageType, "15");

  if (!id.empty() || !text.empty()) logError(id + ": " + text);
  if (id.empty() || !runsHandler(type) || callMsgHandler(id) != 0) return;

  const std::string refused = wvcc::logMessageText(170, id.c_str());
  WvccZr600HandlerException exception(refused, 170);
  exception.addLocation({"Y58MSG", "DdmY58msgrm::decompose(const unsigned char*const,U4&)", 164});
  if (ErrorLog* log = DdmGlobal::errorLog()) log->logException(exception);
  throw exception;
}
