#include "tools/console/scan/command_scan.h"

#include <string>

#include "platform/text/ascii_case.h"
#include "tools/console/scan/keyword_table.h"

namespace merl::console {
namespace {

constexpr std::string_view kFileOption = "FILE=";

void tooManyWords(ConsoleState& state) {
  state.tooManyWords = true;
  state.usageError = "MERLSRV: too many words: at most " + std::to_string(kMaxWords) +
                     ", the command word included, before the options";
}

void scanSwitch(const std::string& word, ConsoleState& state) {
  const char letter = word.size() > 1 ? word[1] : '\0';
  if (letter == '?' || letter == 'H' || letter == 'h' || word == "--help") {
    state.helpRequested = true;
  } else if (letter == 'S' || letter == 's') {
    state.shutdownSwitch = true;
    // The switch word takes a word slot (it stands for SHUTDOWN); a full table has no room.
    if (state.words.size() == kMaxWords)
      tooManyWords(state);
    else
      state.words.push_back(word);
  } else if (!state.badSwitch) {
    state.badSwitch = true;
    state.usageError = "MERLSRV: unknown switch \"" + word + "\"";
  }
}

void appendHostCommandWord(const std::string& word, ConsoleState& state) {
  if (state.hostCommandText.size() + word.size() + 1 > kMaxHostCommandText) {
    state.tooManyWords = true;
    state.usageError = "MERLSRV: the host command of EXEC is longer than " +
                       std::to_string(kMaxHostCommandText) + " characters";
    return;
  }
  state.hostCommandText += word;
  state.hostCommandText += ' ';
}

}  // namespace

bool isSwitch(std::string_view word) {
  if (word.empty()) return false;
  if (word.front() == '-') return true;
  return word.front() == '/' && word.find('/', 1) == std::string_view::npos;
}

void parseOptionWord(std::string_view word, ConsoleState& state) {
  if (!word.empty() && word.front() == '(') word.remove_prefix(1);
  const std::string upper = upperCased(std::string(word));
  if (upper.starts_with(kFileOption)) {
    // The file name keeps its case: local names are case-sensitive here.
    state.outputFileName = std::string(word.substr(kFileOption.size()));
    if (!state.outputFileName.empty())
      state.outputFile.reset(std::fopen(state.outputFileName.c_str(), "we"));
  }
  if (keywordSelects("LOG", upper)) {
    state.logRequested = true;
  } else if (keywordSelects("REPLACE", upper)) {
    state.replaceRequested = true;
  } else if (auto bits = generalKeywordBits(upper)) {
    state.requestFlags |= *bits;
  } else if (state.commandIs("PJMLIST")) {
    if (auto listBits = projectListKeywordBits(upper)) state.projectListFlags |= *listBits;
  }
}

void scanCommandLine(const std::vector<std::string>& arguments, ConsoleState& state) {
  for (const std::string& word : arguments) {
    if (state.tooManyWords) break;
    state.commandEcho += word;
    state.commandEcho += ' ';
    if (isSwitch(word)) {
      scanSwitch(word, state);
    } else if (state.words.empty() && word == "?") {
      state.helpRequested = true;
    } else if (state.optionsStarted || word.starts_with('(')) {
      state.optionsStarted = true;
      parseOptionWord(word, state);
    } else if (state.words.size() == 2 && state.commandIs("EXEC")) {
      appendHostCommandWord(word, state);
    } else if (state.words.size() == kMaxWords) {
      tooManyWords(state);
    } else {
      state.words.push_back(word);
    }
  }
}

}  // namespace merl::console
