#include "utility/messages/exc_info.h"

#include "platform/base/trace.h"
#include "utility/messages/utility_messages.h"

using namespace merl::utility;

ExcInfo::ExcInfo(unsigned long errorNumber, const std::string& text1, const std::string& text2,
                 const std::string& text3, const std::string& text4, const char* sourceFile,
                 unsigned long sourceLine, int severity)
    : IException(text1, errorNumber, severity) {
  for (const std::string* text : {&text2, &text3, &text4})
    if (!text->empty()) furtherTexts_.push_back(*text);
  if (sourceFile)
    addLocation({sourceFile, "", sourceLine});
  else
    addLocation({kSourceName, "", kLineExceptionWithoutSource});
  logExceptionData();
}

ExcInfo::ExcInfo(const ExcInfo& other) = default;

ExcInfo::~ExcInfo() = default;

const char* ExcInfo::name() const { return "ExcInfo"; }

std::string ExcInfo::textAt(std::size_t index) const {
  if (index == 0) return text();
  return index - 1 < furtherTexts_.size() ? furtherTexts_[index - 1] : std::string();
}

void ExcInfo::logExceptionData() const {
  std::string entry = std::string(name()) + ' ' + std::to_string(errorId()) + " severity " +
                      std::to_string(severity());
  for (std::size_t i = 0; i < textCount(); ++i) entry += " \"" + textAt(i) + '"';
  for (const Location& where : locations()) {
    entry += " at " + where.fileName;
    if (!where.functionName.empty()) entry += ' ' + where.functionName;
    entry += ':' + std::to_string(where.lineNumber);
  }
  merl::traceEntry(entry);
}

int ExcInfo::handle(MsgInfo::MsgInfoUsage usage, const std::string& library,
                    const std::string& prefix, unsigned long numberOffset, unsigned long style,
                    merl::ui::Window* owner, const std::string& title, unsigned long helpId,
                    const std::string& logFile) const {
  if (style == 0) throw *this;
  if (errorId() == kExcIgnored) return 1;
  if (errorId() == kExcOwnTextMissing) {
    // KTXUTLRC itself cannot be read: its message is shown from the built-in text.
    const bool located = !locations().empty();
    MsgInfo message(kOwnPrefix, kMsgTextLibraryMissing,
                    located ? locations().front().fileName : kSourceName,
                    located ? locations().front().lineNumber : kLineTextLibraryMissing, style,
                    kTextLibraryMissingText, text());
    message.show(owner, title, helpId, logFile);
    return 1;
  }
  MsgInfo message(*this, usage, library, prefix, numberOffset, style);
  return message.show(owner, title, helpId, logFile);
}
