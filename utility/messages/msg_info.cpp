#include "utility/messages/msg_info.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "platform/base/append_file.h"
#include "platform/base/merl_home.h"
#include "platform/base/message_catalogue.h"
#include "platform/base/trace.h"
#include "platform/resource/resource_library.h"
#include "platform/ui/logon_prompt.h"
#include "utility/text/country_info.h"
#include "utility/messages/dynamic_link_library.h"
#include "utility/messages/exc_info.h"
#include "utility/environment/util_env.h"
#include "utility/messages/utility_messages.h"

using namespace merl::utility;
using merl::ui::BoxAnswer;
using merl::ui::MessageBox;

namespace {

constexpr unsigned short kDirectoryBufferSize = 260;
constexpr char kPrinterVariable[] = "MERL_PRINTER";
constexpr char kPrinterName[] = "PRN";
// The style of the printer failure: message box, trace unless informational, message id,
// owner title.
constexpr unsigned long kPrinterFailureStyle = 0x200029;

struct Severity {
  char first;   // the first character of a text
  char letter;  // the letter kept
  unsigned long value;
  MessageBox::Icon icon;
};
constexpr Severity kSeverities[] = {
    {'I', 'I', 0, MessageBox::Icon::kInformation}, {'Q', 'Q', 0, MessageBox::Icon::kQuestion},
    {'W', 'W', 10, MessageBox::Icon::kWarning},    {'E', 'E', 20, MessageBox::Icon::kError},
    {'S', 'S', 30, MessageBox::Icon::kError},      {'T', 'T', 40, MessageBox::Icon::kError},
    {'A', 'T', 40, MessageBox::Icon::kError},      {'B', 'T', 50, MessageBox::Icon::kError},
};
constexpr Severity kOtherSeverity = {' ', 'I', 0, MessageBox::Icon::kInformation};

const Severity& severityOf(char first) {
  for (const Severity& severity : kSeverities)
    if (severity.first == first) return severity;
  return kOtherSeverity;
}

// The button sets of the style bits 12 to 20 with the answer a box without a user gives: its
// first button.
struct ButtonSet {
  unsigned long bit;
  MessageBox::Buttons buttons;
  BoxAnswer first;
};
constexpr ButtonSet kButtonSets[] = {
    {MsgInfo::kAbortRetryIgnore, MessageBox::Buttons::kAbortRetryIgnore, BoxAnswer::kAbort},
    {MsgInfo::kCancelButton, MessageBox::Buttons::kCancel, BoxAnswer::kCancel},
    {MsgInfo::kEnter, MessageBox::Buttons::kEnter, BoxAnswer::kOk},
    {MsgInfo::kEnterCancel, MessageBox::Buttons::kEnterCancel, BoxAnswer::kOk},
    {MsgInfo::kOk, MessageBox::Buttons::kOk, BoxAnswer::kOk},
    {MsgInfo::kOkCancel, MessageBox::Buttons::kOkCancel, BoxAnswer::kOk},
    {MsgInfo::kRetryCancel, MessageBox::Buttons::kRetryCancel, BoxAnswer::kRetry},
    {MsgInfo::kYesNo, MessageBox::Buttons::kYesNo, BoxAnswer::kYes},
    {MsgInfo::kYesNoCancel, MessageBox::Buttons::kYesNoCancel, BoxAnswer::kYes},
};

std::string zeroPadded(unsigned long value, int digits) {
  char text[32];
  std::snprintf(text, sizeof text, "%0*lu", digits, value);
  return text;
}

// Reports a failure of the library's own through an exception shown to the trace.
void reportOwnFailure(unsigned long number, const std::string& text, unsigned long line) {
  ExcInfo(number, text, "", "", "", kSourceName, line)
      .handle(MsgInfo::kResourceLibrary, kTextLibrary, kOwnPrefix, 0, kOwnFailureStyle, nullptr, "",
              0, kErrorLogName);
}

// A log file name holding '/' is a path; a bare name lies in the MERLTMPDIR directory, or in
// MERL_HOME (which stands for the drive root) when that cannot be read.
std::filesystem::path logFilePath(const std::string& name) {
  if (name.find('/') != std::string::npos) return name;
  char directory[kDirectoryBufferSize];
  if (UtilGetEnv("MERLTMPDIR", directory, sizeof directory) != 0 || !*directory)
    return merl::merlHome() / name;
  return std::filesystem::path(directory) / name;
}

}  // namespace

MsgInfo::MsgInfo(MsgInfoUsage usage, const std::string& library, const std::string& prefix,
                 unsigned long number, unsigned long numberOffset, const std::string& sourceFile,
                 unsigned long sourceLine, unsigned long style, const std::string& text1,
                 const std::string& text2, const std::string& text3, const std::string& text4)
    : prefix_(prefix),
      sourceFile_(sourceFile),
      sourceLine_(sourceLine),
      number_(number),
      numberOffset_(numberOffset),
      style_(style) {
  formatText(usage, library, text1, text2, text3, text4);
  formatHeader();
}

MsgInfo::MsgInfo(const ExcInfo& exception, MsgInfoUsage usage, const std::string& library,
                 const std::string& prefix, unsigned long numberOffset, unsigned long style)
    : prefix_(prefix), number_(exception.errorId()), numberOffset_(numberOffset), style_(style) {
  if (exception.locations().empty()) {
    sourceFile_ = kSourceName;
    sourceLine_ = kLineMessageOfUnlocatedException;
  } else {
    sourceFile_ = exception.locations().front().fileName;
    sourceLine_ = exception.locations().front().lineNumber;
  }
  formatText(usage, library, exception.textAt(0), exception.textAt(1), exception.textAt(2),
             exception.textAt(3));
  formatHeader();
}

MsgInfo::MsgInfo(const std::string& prefix, unsigned long number, const std::string& sourceFile,
                 unsigned long sourceLine, unsigned long style, const std::string& text,
                 const std::string& text1, const std::string& text2, const std::string& text3,
                 const std::string& text4)
    : text_(text),
      prefix_(prefix),
      sourceFile_(sourceFile),
      sourceLine_(sourceLine),
      number_(number),
      style_(style) {
  formatText(kReadyText, "", text1, text2, text3, text4);
  formatHeader();
}

MsgInfo::~MsgInfo() = default;

void MsgInfo::formatText(MsgInfoUsage usage, const std::string& library, const std::string& text1,
                         const std::string& text2, const std::string& text3,
                         const std::string& text4) {
  if (usage == kMessageFile) {
    if (library.empty() || number_ == 0) return;
    const std::array<const char*, 4> inserts{text1.c_str(), text2.c_str(), text3.c_str(),
                                             text4.c_str()};
    if (auto text = merl::catalogueMessage(library, number_, inserts)) {
      text_ = std::move(*text);
      return;
    }
    // A message the catalogue does not hold is reported as any text that cannot be loaded.
    reportOwnFailure(kExcTextMissing, library, kLineTextMissing);
    valid_ = 0;
    return;
  }
  if ((usage == kResourceLibrary || usage == kResourceString) && !library.empty() && number_ != 0) {
    try {
      DynamicLinkLibrary texts(library.c_str(), 0, nullptr, "", 0, kErrorLogName);
      if (usage == kResourceLibrary) {
        // The check that the library is a resource library: its string function exists.
        DynamicLinkLibrary::Procedure function = nullptr;
        texts.LoadProc(merl::kResourceStringSymbol, function, 0, nullptr, "", 0, kErrorLogName);
      }
      text_ = texts.loadText(number_);
    } catch (...) {
      const bool own = library == kTextLibrary;
      reportOwnFailure(own ? kExcOwnTextMissing : kExcTextMissing, library,
                       own ? kLineOwnTextMissing : kLineTextMissing);
      valid_ = 0;
      return;
    }
  }
  replaceText("%1", text1);
  replaceText("%2", text2);
  replaceText("%3", text3);
  replaceText("%4", text4);
}

std::string MsgInfo::displayedNumber() const {
  // An offset above the number would wrap around: the number is shown as it is.
  const unsigned long shown = numberOffset_ <= number_ ? number_ - numberOffset_ : number_;
  return zeroPadded(shown, 4);
}

void MsgInfo::formatHeader() {
  if (!valid_) return;
  if (severityLetter_ == ' ') {
    const Severity& severity = severityOf(text_.empty() ? ' ' : text_[0]);
    severityLetter_ = severity.letter;
    severityValue_ = severity.value;
    text_.erase(0, 2);
  }
  header_.clear();
  if (style_ == 0) return;
  if (style_ & kHeaderTime) header_ += getNLSDateTime({}, {}) + "  ";
  if ((style_ & kHeaderFile) && !sourceFile_.empty()) {
    header_ += sourceFile_;
    if (sourceFile_.size() < 12) header_.append(12 - sourceFile_.size(), ' ');
    header_ += "  ";
  }
  if ((style_ & kHeaderLine) && sourceLine_ > 0) header_ += zeroPadded(sourceLine_, 5) + "  ";
  if (style_ & kHeaderId) header_ += prefix_ + displayedNumber() + severityLetter_ + "  ";
  if (style_ & kHeaderAsterisk)
    header_ = "*" + prefix_ + displayedNumber() + ": %1 " + zeroPadded(severityValue_, 2) + " ";
}

void MsgInfo::replaceText(const std::string& placeholder, const std::string& value) {
  if (placeholder.empty()) return;
  if (!value.empty()) {
    for (std::size_t pos = text_.find(placeholder); pos != std::string::npos;
         pos = text_.find(placeholder, pos + value.size()))
      text_.replace(pos, placeholder.size(), value);
  }
  for (std::size_t pos = text_.find(placeholder); pos != std::string::npos;
       pos = text_.find(placeholder))
    text_.erase(pos, placeholder.size());
}

void MsgInfo::setStyle(unsigned long style) {
  style_ = style;
  formatHeader();
}

int MsgInfo::show(merl::ui::Window* owner, const std::string& title, unsigned long helpId,
                  const std::string& logFile) {
  if (!valid_) return 0;
  int result = 1;
  const std::string line = header_ + text_ + '\n';

  if (style_ & kPrinter) {
    const char* printer = std::getenv(kPrinterVariable);
    merl::AppendResult printed;
    if (printer && *printer) printed = merl::appendToFile(printer, line);
    if (!printed.opened) {
      // No printer, or one that cannot be opened.
      MsgInfo failure(kResourceString, kTextLibrary, kOwnPrefix, kMsgPrinterNotOpened, 0,
                      kSourceName, kLinePrinter, kPrinterFailureStyle, kPrinterName);
      failure.show(owner, title, helpId, logFile);
      result = 0;
    } else if (printed.error) {
      result = 0;
    }
  }

  if ((style_ & kLogFile) && !logFile.empty()) {
    const std::filesystem::path path = logFilePath(logFile);
    const merl::AppendResult logged = merl::appendToFile(path, line);
    if (!logged.opened) reportOwnFailure(kExcLogFileNotOpened, path.string(), kLineLogFile);
    if (logged.error) result = 0;
  }

  if ((style_ & kTrace) || ((style_ & kTraceUnlessInfo) && severityLetter_ != 'I'))
    merl::traceEntry(header_ + text_);

  if ((style_ & kDialog) && showDialog(owner, title, helpId) == kNoResponse) result = 0;
  return result;
}

std::uint8_t MsgInfo::showDialog(merl::ui::Window* owner, const std::string& title,
                                 unsigned long helpId) {
  MessageBox box;
  box.title = header_;
  box.text = text_;
  box.icon = severityOf(severityLetter_).icon;
  box.owner = owner;
  for (const ButtonSet& set : kButtonSets) {
    if (style_ & set.bit) {
      box.buttons = set.buttons;
      box.defaultAnswer = set.first;
    }
  }
  if ((style_ & kOwnerTitle) && !title.empty() && owner && !owner->isDesktop()) {
    try {
      owner->setTitle(title);
      box.helpId = helpId;
    } catch (...) {
      reportOwnFailure(kExcOwnerTitleNotSet, title, kLineOwnerTitle);
    }
  }
  try {
    response_ = static_cast<std::uint8_t>(merl::ui::logonPrompt()->message(box));
  } catch (...) {
    // A box that could not be shown gave no answer.
    response_ = kNoResponse;
  }
  return response_;
}
