// The message functions of the utility library: a log line of a text and the data-description
// messages.

#include "utility/messages/msg_info.h"
#include "utility/messages/utility_messages.h"

using namespace merl::utility;

namespace {

// Date-time, source file and message id in the header; to the trace unless informational.
constexpr unsigned long kLogMessageStyle = 0x168;
// The asterisk header; to the trace always.
constexpr unsigned long kDdsTraceStyle = 0x210;

}  // namespace

int LogMessage(const std::string& sourceFile, const std::string& prefix, const std::string& text) {
  MsgInfo message(prefix, 0, sourceFile, 0, kLogMessageStyle, "I " + text);
  return message.show(nullptr, "", 0, kErrorLogName) != 0 ? 0 : 1;
}

std::string getDDSMsgText3(unsigned long number, const std::string& text1, const std::string& text2,
                           const std::string& text3) {
  MsgInfo message(MsgInfo::kResourceLibrary, kDdsLibrary, kDdsPrefix, number, 0, kSourceName,
                  kLineDdsText, 0, text1, text2, text3);
  return message.text();
}

void putDDSMsg3(int number, const std::string& text1, const std::string& text2,
                const std::string& text3) {
  MsgInfo message(MsgInfo::kResourceLibrary, kDdsLibrary, kDdsPrefix,
                  static_cast<unsigned long>(number), 0, "", 0, kDdsTraceStyle, text1, text2,
                  text3);
  if (auto at = message.header_.find("%1"); at != std::string::npos)
    message.header_.replace(at, 2, " ");
  message.show(nullptr, "", 0, kErrorLogName);
}
