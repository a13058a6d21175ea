#include "daemon/diagnostics/error_messages.h"

#include <cstring>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "daemon/diagnostics/ip_error.h"
#include "daemon/diagnostics/trace.h"
#include "platform/resource/resource_library.h"
#include "platform/ui/logon_prompt.h"

namespace {

constexpr char kTextLibrary[] = "KTXCTCPD";
constexpr char kFunction[] = "TcpShowError";
constexpr unsigned long kProductTitleId = 1300;
constexpr unsigned long kSeparatorId = 1301;
constexpr unsigned long kGeneralMessageId = 4998;
constexpr unsigned long kSignatureHintId = 4900;  // appended to the failed signature exchange
constexpr unsigned long kOptionListId = 4901;     // appended to an option not recognised
constexpr std::size_t kTextSize = sizeof TcpErrorRecord::text1;
constexpr std::size_t kHalfText = kTextSize / 2;

// What fills "%1", "%2" or "%3" of a message.
enum class Insert {
  kNone,
  kText1,
  kText2,
  kNetworkText,  // the short text of the record's class and number
  kName,         // the first 128 bytes of text1
  kDetail,       // the last 128 bytes of text1
};

struct ErrorType {
  int type;
  const char* messageId;
  unsigned long stringId;
  Insert inserts[3];
};

constexpr ErrorType kErrorTypes[] = {
    {1, "KTX4010", 4010, {Insert::kText1}},
    {3, "KTX4011", 4011, {Insert::kText1}},
    {4, "KTX4012", 4012, {Insert::kText1}},
    {5, "KTX4020E", 4020, {Insert::kText1}},
    {7, "KTX4030E", 4030, {Insert::kText1}},
    {8, "KTX4031E", 4031, {Insert::kText1}},
    {9, "KTX4032E", 4032, {Insert::kText1}},
    {11, "KTX4050E", 4050, {Insert::kText2, Insert::kText1, Insert::kNetworkText}},
    {12, "KTX4051E", 4051, {Insert::kText2, Insert::kText1, Insert::kNetworkText}},
    {13, "KTX4052E", 4052, {Insert::kNetworkText}},
    {14, "KTX4023E", 4023, {Insert::kText1, Insert::kNetworkText}},
    {17, "KTX4040E", 4040, {Insert::kText1}},
    {18, "KTX4080E", 4080, {}},
    {19, "KTX4081E", 4081, {}},
    {20, "KTX4082E", 4082, {}},
    {21, "KTX4083E", 4083, {Insert::kText2}},
    {22, "KTX4033E", 4033, {Insert::kText1}},
    {23, "KTX4024E", 4024, {Insert::kText1, Insert::kNetworkText}},
    {24, "KTX4025E", 4025, {Insert::kText1}},
    {25, "KTX4026E", 4026, {Insert::kText1, Insert::kText2}},
    {26, "KTX4027E", 4027, {Insert::kText1, Insert::kText2}},
    {27, "KTX4028E", 4028, {Insert::kText1, Insert::kText2}},
    {28, "KTX4029E", 4029, {Insert::kText1}},
    {29, "KTX4090E", 4090, {Insert::kText2, Insert::kText1, Insert::kNetworkText}},
    {30, "KTX4096E", 4096, {Insert::kName, Insert::kDetail, Insert::kText2}},
    {31, "KTX4013", 4013, {Insert::kText1, Insert::kText2}},
    {50, "KTX4021I", 4021, {Insert::kText1}},
    {51, "KTX4095I", 4095, {Insert::kText1}},
};

constexpr int kUnknownOption = 1;
constexpr int kStartFailure = 2;
constexpr int kAnnounce = 50;
constexpr int kStartCommand = 51;
constexpr int kSignatureExchange = 14;

const ErrorType* findErrorType(int type) {
  for (const ErrorType& row : kErrorTypes)
    if (row.type == type) return &row;
  return nullptr;
}

// A zero-terminated text of a fixed field, never read past the field.
std::string fieldText(const char* field, std::size_t size) {
  return std::string(field, strnlen(field, size));
}

using Inserts = std::optional<std::string>[3];

// Replaces "%1", "%2" and "%3" in one pass, so an insert that itself holds "%2" stays as it is.
// A marker without an insert stays too.
std::string substitute(std::string_view text, const Inserts& inserts) {
  std::string result;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 1 < text.size() && text[i + 1] >= '1' && text[i + 1] <= '3') {
      if (const auto& insert = inserts[text[i + 1] - '1']) {
        result += *insert;
        ++i;
        continue;
      }
    }
    result += text[i];
  }
  return result;
}

class Texts {
 public:
  Texts() : library_(kTextLibrary) {}
  std::string load(unsigned long id) const {
    auto text = library_.string(id);
    if (!text) throw std::runtime_error("no text " + std::to_string(id));
    return *text;
  }

 private:
  merl::ResourceLibrary library_;
};

std::string insertText(Insert insert, const TcpErrorRecord& record, const Texts& texts) {
  switch (insert) {
    case Insert::kText1:
      return fieldText(record.text1, kTextSize);
    case Insert::kText2:
      return fieldText(record.text2, kTextSize);
    case Insert::kNetworkText:
      return texts.load(
          static_cast<unsigned long>(TcpErrorStringId(record.errorClass, record.errorNumber)));
    case Insert::kName:
      return fieldText(record.text1, kHalfText);
    case Insert::kDetail:
      return fieldText(record.text1 + kHalfText, kHalfText);
    case Insert::kNone:
      break;
  }
  return {};
}

void showError(int errorType, const TcpErrorRecord& record) {
  const Texts texts;
  const std::string product = texts.load(kProductTitleId);
  const std::string separator = texts.load(kSeparatorId);

  std::string messageId = "KTX4998E";
  unsigned long stringId = kGeneralMessageId;
  Inserts inserts = {std::to_string(errorType), std::to_string(record.errorClass),
                     std::to_string(record.errorNumber)};
  if (errorType == kStartFailure) {
    inserts[1] = inserts[2] = std::nullopt;
    if (record.errorClass == kErrSystem && record.errorNumber == kErrNoMemory) {
      messageId = "KTX4001E";
      stringId = 4001;
      inserts[0] = std::nullopt;
    } else {
      messageId = "KTX4003E";
      stringId = 4003;
      inserts[0] = insertText(Insert::kNetworkText, record, texts);
    }
  } else if (const ErrorType* row = findErrorType(errorType)) {
    messageId = row->messageId;
    stringId = row->stringId;
    for (int i = 0; i < 3; ++i) {
      inserts[i] = std::nullopt;
      if (row->inserts[i] != Insert::kNone) inserts[i] = insertText(row->inserts[i], record, texts);
    }
  }

  merl::ui::MessageBox box;
  box.titleId = kProductTitleId;
  box.textId = static_cast<unsigned>(stringId);
  box.title = messageId + separator + product;
  box.text = substitute(texts.load(stringId), inserts);
  if (errorType == kSignatureExchange) box.text += texts.load(kSignatureHintId);
  if (errorType == kUnknownOption) box.text += texts.load(kOptionListId);
  const bool information = errorType == kAnnounce || errorType == kStartCommand;
  box.icon =
      information ? merl::ui::MessageBox::Icon::kInformation : merl::ui::MessageBox::Icon::kError;
  merl::ui::logonPrompt()->message(box);

  if (errorType == kAnnounce)
    ipTrace(kTraceLevelG, kFunction, "Connection announce message issued.");
  else if (errorType == kStartCommand)
    ipTrace(kTraceLevelG, kFunction, "Start command message issued.");
  else
    ipTracef(kTraceLevelG, kFunction, "Error message of type %d issued.", errorType);
}

}  // namespace

int TcpErrorStringId(int errorClass, int errorNumber) {
  constexpr int kUnknown = 3038;
  switch (errorClass) {
    case kErrNone:
      return 3039;
    case kErrTcpIp:
      switch (errorNumber) {
        case 10004:
          return 3000;
        case 10009:
          return 3001;
        case 10013:
          return 3002;
        case 10014:
          return 3003;
        case 10022:
          return 3004;
        case 10024:
          return 3005;
        case 10035:
          return 3006;
        default:
          // 10036 to 10066 run in step with 3007 to 3037.
          return errorNumber >= 10036 && errorNumber <= 10066 ? 3007 + (errorNumber - 10036)
                                                              : kUnknown;
      }
    case kErrTcpOther:
      return errorNumber == kErrShortSend ? 3045 : errorNumber == kErrReceive ? 3047 : kUnknown;
    case kErrNoHost:
      return 3041;
    case kErrSystem:
      return errorNumber == kErrNoMemory ? 3042 : errorNumber == kErrNullHandle ? 3043 : kUnknown;
    default:
      return kUnknown;
  }
}

void TcpShowError(int errorType, const TcpErrorRecord& record) {
  // The port in use: the daemon goes on without a listener and says nothing.
  if (errorType == kStartFailure && record.errorClass == kErrTcpIp && record.errorNumber == 10048)
    return;
  try {
    showError(errorType, record);
  } catch (...) {
    ipTracef(kTraceLevelG, kFunction, "Unable to issue message of type %d.", errorType);
  }
}
