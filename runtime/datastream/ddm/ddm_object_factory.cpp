// The DDM object factory: the item that each received code point becomes.

#include <algorithm>
#include <array>
#include <cstdio>
#include <memory>

#include "runtime/datastream/ddm/ddm_code_points.h"
#include "runtime/datastream/ddm/ddm_error_code_parameter.h"
#include "runtime/datastream/ddm/ddm_feedback_items.h"
#include "runtime/datastream/ddm/ddm_object.h"
#include "runtime/datastream/ddm/ddm_reply.h"
#include "runtime/datastream/ddm/ddm_value_items.h"
#include "runtime/datastream/ddm/ddm_y58msgrm.h"
#include "runtime/host/frame/message_text.h"

namespace {

using namespace DdmCodePoint;

// What a code point becomes: a parameter with the payload named (U1 to OpenFeedback), a
// compound, a reply object or a reply message.
enum class Kind {
  kU1,
  kU2,
  kU4,
  kBoolean,
  kCharString,
  kLengthPrefixedString,
  kHeaderOnly,
  kIoFeedback,
  kOpenFeedback,
  kErrorCode,
  kCompoundParameter,
  kReplyObject,
  kReplyMessage,
  kHostMessageReply,
};

struct Entry {
  U2 codePoint;
  Kind kind;
  // The default text of a character parameter, or the description of a reply message.
  const char* text = "";
  // The message an error-code parameter is logged with.
  unsigned long message = 0;
};

// Every code point the library understands on receipt, sorted by code point.
constexpr std::array kEntries = {
    Entry{0x110B, Kind::kU4},
    Entry{0x110E, Kind::kCharString},
    Entry{0x111A, Kind::kU4},
    Entry{0x111D, Kind::kU4},
    Entry{0x1136, Kind::kCharString},
    Entry{kErrorCode113F, Kind::kErrorCode, "", 131},
    Entry{kServerClassName, Kind::kCharString, "QZR"},
    Entry{kSeverityCode, Kind::kU2},
    Entry{kErrorCode114A, Kind::kErrorCode, "", 130},
    Entry{0x114E, Kind::kU2},
    Entry{0x1153, Kind::kCharString},
    Entry{kReleaseLevel, Kind::kCharString},
    Entry{0x115B, Kind::kBoolean},
    Entry{0x115C, Kind::kBoolean},
    Entry{0x115D, Kind::kHeaderOnly},
    Entry{kExternalName, Kind::kCharString},
    Entry{0x116D, Kind::kCharString},
    Entry{kSecurityMechanism, Kind::kU2},
    Entry{kSecurityCheckCode, Kind::kU1},
    Entry{0x1205, Kind::kReplyMessage, "Cursor Not Selecting a Record Position"},
    Entry{0x1206, Kind::kReplyMessage, "Invalid Data Record"},
    Entry{0x1208, Kind::kReplyMessage, "Duplicate Key Different Index"},
    Entry{0x1209, Kind::kReplyMessage, "Duplicate Key Same Index"},
    Entry{0x120B, Kind::kReplyMessage, "End of file detected"},
    Entry{0x120C, Kind::kReplyMessage, "File Is Full"},
    Entry{0x120D, Kind::kReplyMessage, "File In Use"},
    Entry{0x120E, Kind::kReplyMessage, "File Not Found"},
    Entry{0x120F, Kind::kReplyMessage, "File Space Not Available"},
    Entry{0x1211, Kind::kReplyMessage, "File Not Opened"},
    Entry{0x1212, Kind::kReplyMessage, "Invalid File Name"},
    Entry{0x1215, Kind::kReplyMessage, "Record Length Mismatch"},
    Entry{kSecurityCheckReply, Kind::kReplyObject},
    Entry{0x121C, Kind::kReplyMessage, "Not Authorized to Command"},
    Entry{0x121E, Kind::kReplyMessage, "File Temporarily Not Available"},
    Entry{0x1220, Kind::kReplyMessage, "Declare Conflict"},
    Entry{0x1230, Kind::kReplyMessage, "Not Authorized to Use Access Method"},
    Entry{0x1231, Kind::kReplyMessage, "Invalid Access Method"},
    Entry{0x1232, Kind::kReplyMessage, "Permanent Agent Error"},
    Entry{0x1233, Kind::kReplyMessage, "Resource Limits Reached"},
    Entry{0x123A, Kind::kReplyMessage, "Existing Condition"},
    Entry{0x123B, Kind::kReplyMessage, "Not Authorized to File"},
    Entry{0x123C, Kind::kReplyMessage, "Invalid Request"},
    Entry{0x1240, Kind::kReplyMessage, "Invalid Key Value"},
    Entry{0x1242, Kind::kReplyMessage, "Open Conflict Error"},
    Entry{0x1243, Kind::kReplyMessage, "Open Exclusive by Same User"},
    Entry{0x1244, Kind::kReplyMessage, "Concurrent Opens Exceed Maximum"},
    Entry{0x1245, Kind::kReplyMessage, "Conversational Protocol Error"},
    Entry{0x1249, Kind::kReplyMessage, "Record Damaged"},
    Entry{0x124A, Kind::kReplyMessage, "Record In Use"},
    Entry{0x124B, Kind::kReplyMessage, "Command Processing Completed"},
    Entry{0x124C, Kind::kReplyMessage, "Data Stream Syntax Error"},
    Entry{0x124D, Kind::kReplyMessage, "Update Cursor Error"},
    Entry{0x124E, Kind::kReplyMessage, "No Update Intent On Record"},
    Entry{0x1250, Kind::kReplyMessage, "Command Not Supported"},
    Entry{0x1251, Kind::kReplyMessage, "Parameter Not Supported"},
    Entry{0x1252, Kind::kReplyMessage, "Parameter Value Not Supported"},
    Entry{0x1253, Kind::kReplyMessage, "Object Not Supported"},
    Entry{0x1254, Kind::kReplyMessage, "Command Check"},
    Entry{0x1256, Kind::kReplyMessage, "Invalid Declared Name"},
    Entry{0x1257, Kind::kReplyMessage, "Declared Name Not Found"},
    Entry{0x1259, Kind::kReplyMessage, "Record Inactive"},
    Entry{0x125A, Kind::kReplyMessage, "File Damaged"},
    Entry{0x125B, Kind::kReplyMessage, "Load Records Count Mismatch"},
    Entry{0x125C, Kind::kReplyMessage, "Not Authorzed to Open Intent for Named"},
    Entry{0x125E, Kind::kReplyMessage, "File Closed with Damage"},
    Entry{0x125F, Kind::kReplyMessage, "Target Not Supported"},
    Entry{0x1260, Kind::kReplyMessage, "Key Value Modified After Cursor Was Last"},
    Entry{0x1266, Kind::kReplyMessage, "Access Intent Not Valid for Access Method"},
    Entry{0x126C, Kind::kReplyMessage, "Record Mapping Error"},
    Entry{0x126F, Kind::kReplyMessage, "Record Not Available"},
    Entry{kManagerLevels, Kind::kCompoundParameter},
    Entry{0x1424, Kind::kReplyObject},
    Entry{0x1430, Kind::kReplyObject},
    Entry{kExchangeServerAttributesReply, Kind::kReplyObject},
    Entry{0x144A, Kind::kCharString},
    Entry{kAccessSecurityReply, Kind::kReplyObject},
    Entry{kCommitResult, Kind::kU1},
    Entry{0x220C, Kind::kReplyMessage, "End of unit of work"},
    Entry{0xD10E, Kind::kCharString},
    Entry{0xD111, Kind::kCharString},
    Entry{kHostMessageId, Kind::kCharString},
    Entry{kHostMessageData, Kind::kLengthPrefixedString},
    Entry{kHostMessageType, Kind::kCharString},
    Entry{kHostMessageReply, Kind::kHostMessageReply},
    Entry{0xD401, Kind::kCharString},
    Entry{kIoFeedback, Kind::kIoFeedback},
    Entry{kOpenFeedback, Kind::kOpenFeedback},
    Entry{0xD405, Kind::kCharString},
};
static_assert(std::is_sorted(kEntries.begin(), kEntries.end(),
                             [](const Entry& a, const Entry& b) {
                               return a.codePoint < b.codePoint;
                             }),
              "the factory's table is searched by code point");

std::unique_ptr<DsItem> parameter(U2 codePoint, std::unique_ptr<DsSimpleItem> payload) {
  return std::make_unique<DdmLlCpItem>(codePoint, std::move(payload));
}

std::unique_ptr<DsItem> create(const Entry& entry) {
  const U2 cp = entry.codePoint;
  switch (entry.kind) {
    case Kind::kU1:
      return parameter(cp, std::make_unique<DsU1Item>());
    case Kind::kU2:
      return parameter(cp, std::make_unique<DsU2Item>());
    case Kind::kU4:
      return parameter(cp, std::make_unique<DdmU4Item>());
    case Kind::kBoolean:
      return parameter(cp, std::make_unique<DdmBoolean>());
    case Kind::kCharString:
      return parameter(cp, std::make_unique<DdmCharString>(entry.text));
    case Kind::kLengthPrefixedString:
      return parameter(cp, std::make_unique<DdmLengthPrefixedString>());
    case Kind::kHeaderOnly:
      return parameter(cp, nullptr);
    case Kind::kIoFeedback:
      return parameter(cp, std::make_unique<DdmIoFeedbackItem>());
    case Kind::kOpenFeedback:
      return parameter(cp, std::make_unique<DdmOpenFeedbackItem>());
    case Kind::kErrorCode:
      return std::make_unique<DdmErrorCodeParameter>(cp, entry.message);
    case Kind::kCompoundParameter:
      return std::make_unique<DdmCompoundParameter>(cp);
    case Kind::kReplyObject:
      return std::make_unique<DdmReplyObject>(cp);
    case Kind::kReplyMessage:
      return std::make_unique<DdmReplyMessage>(cp, entry.text);
    case Kind::kHostMessageReply:
      return std::make_unique<DdmY58msgrm>();
  }
  return nullptr;
}

// The placeholder for an unknown code point: its value bytes are taken as text, so that
// decoding goes on behind it.
std::unique_ptr<DsItem> placeholder(U2 codePoint) {
  char hex[5];
  std::snprintf(hex, sizeof hex, "%04X", static_cast<unsigned>(codePoint));
  DsItem::logError(wvcc::messageText(132, hex));
  return parameter(kUnknown, std::make_unique<DdmCharString>());
}

}  // namespace

std::unique_ptr<DsItem> DdmObject::createSubDsItem(DsBytes data, U4 pos) {
  requireBytes(data, pos, DdmCodePointObject::kHeaderLength, "DDM item header");
  DsU2Item codePoint;
  U4 at = pos + 2;
  codePoint.decompose(data, at);
  const auto* entry = std::lower_bound(kEntries.begin(), kEntries.end(), codePoint.value(),
                                       [](const Entry& e, U2 cp) { return e.codePoint < cp; });
  if (entry == kEntries.end() || entry->codePoint != codePoint.value())
    return placeholder(codePoint);
  return create(*entry);
}

DdmErrorCodeParameter::DdmErrorCodeParameter(U2 codePoint, unsigned long message)
    : DdmLlCpItem(codePoint, std::make_unique<DsU1Item>()), message_(message) {}

void DdmErrorCodeParameter::decompose(DsBytes data, U4& pos) {
  DdmLlCpItem::decompose(data, pos);
  char hex[3];
  std::snprintf(hex, sizeof hex, "%02X", static_cast<const DsU1Item*>(payload())->asUnsigned());
  logError(wvcc::messageText(message_, hex));
}
