#pragma once
// Numbered messages: a text loaded by number from a resource library or a message catalogue
// (or given ready), with the substitutions %1 to %4, a severity taken from its first character,
// a header built from the style, and the outputs the style selects: a message box (through the
// platform's message-box interface), the printer, an appended log file and the trace.
//
//   MsgInfo message(MsgInfo::kResourceLibrary, "KTXUTLRC", "KTX", 1178, 0, "editor", 120,
//                   0x300029, fileName);
//   message.show(window, "", 0, "KTXERROR.LOG");
//   if (message.response() == 6) ...   // Yes
//
// Severity: the first character of the text, I or Q 0, W 10, E 20, S 30, T 40, A shown as T
// 40, B shown as T 50, anything else shown as I 0; it and the character after it are removed
// from the text once. The message id reads prefix, four digits, letter: KTX1178E.
//
// The printer: the file or device named by the environment variable MERL_PRINTER, to which
// each line is appended; with the variable unset or empty there is no printer, and printing
// is refused like a printer that cannot be opened (message EXC0114).
//
// A message lives on the caller's thread; every output is opened and closed inside show().

#include <cstdint>
#include <string>

#include "platform/ui/window.h"
#include "utility/ktxutlpp_api.h"

class ExcInfo;

class KTXUTLPP_API MsgInfo {
 public:
  // Where the text comes from.
  enum MsgInfoUsage : int {
    // Message `number` of the message catalogue named by the library argument (a file of
    // "NUMBER TEXT" lines beside the libraries or on MERL_LIBPATH), inserts put in by the
    // catalogue reader.
    kMessageFile = 0,
    // String `number` of the resource library named by the library argument, once the library
    // is found to be a resource library.
    kResourceLibrary = 1,
    // String `number` of the resource library, read without that check.
    kResourceString = 2,
    // Nothing is loaded: the text given to the constructor.
    kReadyText = 3,
  };

  // Style bits.
  enum Style : unsigned long {
    kDialog = 0x01,           // a message box
    kPrinter = 0x02,          // one line to the printer
    kLogFile = 0x04,          // one line appended to the log file named in show()
    kTraceUnlessInfo = 0x08,  // to the trace unless the severity letter is I
    kTrace = 0x10,            // to the trace always
    kHeaderId = 0x20,         // header: the message id, two blanks
    kHeaderFile = 0x40,       // header: the source file in a 12-character field, two blanks
    kHeaderLine = 0x80,       // header: the source line as 5 digits, two blanks
    kHeaderTime = 0x100,      // header: date and time (getNLSDateTime), two blanks
    kHeaderAsterisk = 0x200,  // header only "*", prefix, 4 digits, ": %1 ", 2-digit severity, blank
    // Message-box buttons: the highest bit set among these wins; none is OK.
    kAbortRetryIgnore = 0x1000,
    kCancelButton = 0x2000,
    kEnter = 0x4000,
    kEnterCancel = 0x8000,
    kOk = 0x10000,
    kOkCancel = 0x20000,
    kRetryCancel = 0x40000,
    kYesNo = 0x80000,
    kYesNoCancel = 0x100000,
    kOwnerTitle = 0x200000,  // with a title and a real owner: the title goes on the owner
  };

  // The response of a message box: the button pressed (a merl::ui::BoxAnswer value: 1 OK,
  // 2 Cancel, 3 Abort, 4 Retry, 5 Ignore, 6 Yes, 7 No), or this when no answer was obtained
  // (also before any box).
  static constexpr std::uint8_t kNoResponse = 8;

  // A numbered message: loads the text by usage, substitutes, builds the header. A text that
  // cannot be loaded is reported (EXC0101 for KTXUTLRC itself, else EXC0112, to the trace) and
  // leaves the message not valid.
  MsgInfo(MsgInfoUsage usage, const std::string& library, const std::string& prefix,
          unsigned long number, unsigned long numberOffset, const std::string& sourceFile,
          unsigned long sourceLine, unsigned long style, const std::string& text1 = {},
          const std::string& text2 = {}, const std::string& text3 = {},
          const std::string& text4 = {});
  // The message of an exception: its number, its first position (none: "ktxutlpp", 1953) and
  // its first four texts as the substitutions.
  MsgInfo(const ExcInfo& exception, MsgInfoUsage usage, const std::string& library,
          const std::string& prefix, unsigned long numberOffset, unsigned long style);
  // A message of a ready text (severity letter, blank, text).
  MsgInfo(const std::string& prefix, unsigned long number, const std::string& sourceFile,
          unsigned long sourceLine, unsigned long style, const std::string& text,
          const std::string& text1 = {}, const std::string& text2 = {},
          const std::string& text3 = {}, const std::string& text4 = {});
  virtual ~MsgInfo();

  // Sends the message to the outputs of its style, in the order printer, log file, trace,
  // message box (owner may be null). A log file name holding '/' is used as it stands; a bare
  // name goes into the MERLTMPDIR directory (MERL_HOME when it cannot be read). 1 when every
  // selected output worked; 0 when one failed (each failure is reported and the outputs after
  // it still run) and for a message that is not valid, which shows nothing.
  virtual int show(merl::ui::Window* owner, const std::string& title, unsigned long helpId,
                   const std::string& logFile);
  // Shows the message box: the header as its title, the text as its body, the icon of the
  // severity and the buttons of the style. Returns the response (also kept in response()).
  std::uint8_t showDialog(merl::ui::Window* owner, const std::string& title, unsigned long helpId);

  // Loads the text by usage and substitutes %1 to %4, in this order.
  void formatText(MsgInfoUsage usage, const std::string& library, const std::string& text1,
                  const std::string& text2, const std::string& text3, const std::string& text4);
  // Takes the severity from the text (once in the message's life) and rebuilds the header.
  void formatHeader();
  // Replaces every occurrence of the placeholder by a non-empty value, then removes the
  // placeholder wherever it is still found (so an empty value deletes it).
  void replaceText(const std::string& placeholder, const std::string& value);
  // Stores the style and rebuilds the header (the date and time become those of this call).
  void setStyle(unsigned long style);

  int isValid() const { return valid_; }
  const std::string& header() const { return header_; }
  const std::string& text() const { return text_; }
  const std::string& prefix() const { return prefix_; }
  unsigned long number() const { return number_; }
  char severityLetter() const { return severityLetter_; }
  unsigned long severityValue() const { return severityValue_; }
  unsigned long style() const { return style_; }
  // The answer of the latest message box; kNoResponse before any.
  std::uint8_t response() const { return response_; }

 private:
  friend KTXUTLPP_API void putDDSMsg3(int, const std::string&, const std::string&,
                                      const std::string&);
  // The number as users see it: number minus offset, four digits at least.
  std::string displayedNumber() const;

  int valid_ = 1;
  std::string header_;
  std::string text_;
  std::string prefix_;
  std::string sourceFile_;
  unsigned long sourceLine_ = 0;
  unsigned long number_ = 0;
  unsigned long numberOffset_ = 0;
  char severityLetter_ = ' ';
  unsigned long style_ = 0;
  unsigned long severityValue_ = 0;
  std::uint8_t response_ = kNoResponse;
};

// Builds an informational message of the text with the header fields date-time, source file
// and message id, to the trace only when not informational (so nothing is written). 0 when it
// was shown, 1 otherwise.
KTXUTLPP_API int LogMessage(const std::string& sourceFile, const std::string& prefix,
                            const std::string& text);

// The text of data-description message `number` (library KTXSMSGS, prefix DDS) with the
// severity removed and %1 to %3 substituted; empty when the library cannot be used (reported
// as EXC0112).
KTXUTLPP_API std::string getDDSMsgText3(unsigned long number, const std::string& text1,
                                        const std::string& text2, const std::string& text3);
// Writes that message to the trace as "*DDS", four digits, ":", three blanks, the 2-digit
// severity, a blank and the text.
KTXUTLPP_API void putDDSMsg3(int number, const std::string& text1, const std::string& text2,
                             const std::string& text3);
