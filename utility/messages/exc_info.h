#pragma once
// The utility library's exception: an error number (also the number of its message text), a
// first text and up to three more, the source positions it passed, and a severity. It is thrown
// by value and caught as IException or as itself; handle() shows it as a numbered message or
// throws it on.

#include <string>
#include <vector>

#include "platform/base/i_exception.h"
#include "platform/ui/window.h"
#include "utility/ktxutlpp_api.h"
#include "utility/messages/msg_info.h"

class KTXUTLPP_API ExcInfo : public IException {
 public:
  // The severity every thrower passes.
  static constexpr int kRecoverable = 1;

  // The further texts are kept only when not empty. A null source file records the position
  // "ktxutlpp" line 2602. The exception data is written to the trace.
  ExcInfo(unsigned long errorNumber, const std::string& text1, const std::string& text2,
          const std::string& text3, const std::string& text4, const char* sourceFile,
          unsigned long sourceLine, int severity = kRecoverable);
  ExcInfo(const ExcInfo& other);
  ~ExcInfo() override;

  const char* name() const override;

  // The number of texts (the first always counts) and each of them (0-based; empty beyond).
  std::size_t textCount() const { return 1 + furtherTexts_.size(); }
  std::string textAt(std::size_t index) const;

  // Writes the exception data (name, number, severity, texts, positions) to the trace.
  void logExceptionData() const;

  // Style 0: throws a copy of this exception. Error number 121: nothing (1). Number 101: shows
  // the built-in message EXC0100 with the first text. Any other: shows the message of this
  // exception's number from the given library with its texts as %1 to %4, and returns what
  // MsgInfo::show returned. The owner, title, help id and log file go to MsgInfo::show.
  virtual int handle(MsgInfo::MsgInfoUsage usage, const std::string& library,
                     const std::string& prefix, unsigned long numberOffset, unsigned long style,
                     merl::ui::Window* owner, const std::string& title, unsigned long helpId,
                     const std::string& logFile) const;

 private:
  std::vector<std::string> furtherTexts_;
};
