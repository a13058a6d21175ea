#pragma once
// Command-line parsing: words, registered options with their values, and file names.
//
//   CmdLine line(argumentText, 0);          // or CmdLine line(0) for the process's own
//   CmdLineOption type("SRCTYPE", "ST", CmdLineOption::kValueRequired, 10);
//   line.registerOption(&type);
//   if (line.isHelpRequested()) ...         // built-in requests first: they edit the text
//   line.parse();
//   if (type.isSpecified()) use(type.parm(1));
//
// Words are separated by blanks; a word that begins with a double quote runs to the closing
// quote (a doubled quote inside stands for one) and may hold blanks. A word from the second on
// that begins with '-' or '/' is an option, except that a word beginning with '/' that holds a
// second '/' is an absolute path and so a file name. Options are matched by their long or short
// name, without regard to case. Not thread-safe; the options belong to the caller and must
// outlive the parser.

#include <string>
#include <vector>

#include "utility/ktxutlpp_api.h"

class KTXUTLPP_API CmdLineOption {
 public:
  // Flag bits. An option with no bit other than kSwitch takes no value; any other bit makes it
  // take one (kOptionalValue has no meaning beyond that).
  enum Flags : int {
    kSwitch = 0x01,
    kOptionalValue = 0x02,
    kValueRequired = 0x04,  // an empty first value counts as the option not given
    kMoreValues = 0x08,     // after each non-empty value the next word is a further value
    kYesNoDefaultYes = 0x10,
    kYesNoDefaultNo = 0x20,
    kDigitsOnly = 0x40,        // a value that is not all digits becomes empty
    kAlphanumericOnly = 0x80,  // a value with other than ASCII letters and digits becomes empty
    kAttachedValue = 0x100,    // the value may follow the name in the same word
  };

  // The names are kept upper-cased; shortName may be empty. maxLength 0: no limit.
  CmdLineOption(const std::string& name, const std::string& shortName, int flags, int maxLength);
  // Copies names, flags, maximum length and the specified mark, not the values.
  CmdLineOption(const CmdLineOption& other);
  // The same; keeps its own values.
  CmdLineOption& operator=(const CmdLineOption& other);
  ~CmdLineOption();

  int isSpecified() const { return specified_; }
  int numberOfParms() const { return static_cast<int>(values_.size()); }
  // The n-th value (1-based; 0 gives the first), cut to the maximum length when one is set;
  // empty when there is no such value.
  std::string parm(int n) const;

 private:
  friend class CmdLine;
  std::string name_;
  std::string shortName_;
  int flags_;
  int maxLength_;
  int specified_ = 0;
  std::vector<std::string> values_;
};

class KTXUTLPP_API CmdLine {
 public:
  // A parser over "V3R2M1 " followed by the text: the dummy first word stands where a program
  // has its name. keepQuotes nonzero gives quoted words back in their quoted form.
  CmdLine(const std::string& text, int keepQuotes);
  // A parser over the process's own command line, program name first.
  explicit CmdLine(int keepQuotes);
  ~CmdLine();
  CmdLine(const CmdLine&) = delete;
  CmdLine& operator=(const CmdLine&) = delete;

  // Appends the option (matched in registration order); 1.
  int registerOption(CmdLineOption* option);
  // Splits the text into words and examines them from the second on: files, options and their
  // values. 1 when some option word matched no option, else 0. A second call appends again.
  int parse();

  int hasInvalidOptions() const { return invalidOptions_.empty() ? 0 : 1; }
  // Every option word that matched no option (upper-cased, as typed when none is registered),
  // each followed by one blank.
  const std::string& invalidOptions() const { return invalidOptions_; }
  int numberOfFiles() const { return static_cast<int>(files_.size()); }
  // The n-th file word (1-based; 0 gives the first); empty when there is no such word.
  std::string file(int n) const;

  // The built-in requests look for their token as a whole word, '-' standing for '/' and case
  // ignored, and take it out of the text that parse() reads; ask them before parse().
  // 1 when /H, /?, /HELP, ? or "?" is present (the first found is removed).
  int isHelpRequested();
  // 1 when /!KABOOM! (left in place) or /EXIT (removed) is present.
  int isExitRequested();
  // 1 when /!KABOOM! is present (removed).
  int isImmediateExitRequested();

  // The text as parse() will read it.
  const std::string& commandLine() const { return commandLine_; }

 private:
  // Removes the token when it stands as a whole word; true when it was found.
  bool findToken(const char* token, bool remove);
  void splitWords();
  // Takes the next value from the words after index i (advancing i when one is consumed);
  // false when no word was there to take.
  bool nextWordValue(std::size_t& i, std::string& value) const;
  void examineOption(std::size_t& i);

  std::string commandLine_;
  std::string invalidOptions_;
  std::vector<std::string> words_;
  std::vector<std::string> files_;
  std::vector<CmdLineOption*> options_;
  int keepQuotes_;
};
