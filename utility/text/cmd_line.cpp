#include "utility/text/cmd_line.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string_view>

#include "platform/text/ascii_case.h"

namespace {

constexpr char kDummyProgramName[] = "V3R2M1 ";
constexpr char kBlanks[] = " \t";

bool isBlank(char c) { return c == ' ' || c == '\t'; }

std::string stripped(std::string_view text) {
  const auto first = text.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(kBlanks);
  return std::string(text.substr(first, last - first + 1));
}

// A word that begins with '-' or '/' is an option, unless it begins with '/' and holds a second
// '/': then it is an absolute path.
bool isOptionWord(std::string_view word) {
  if (word.empty() || (word[0] != '-' && word[0] != '/')) return false;
  return !(word[0] == '/' && word.find('/', 1) != std::string_view::npos);
}

// The index of the n-th element (1-based; 0 and below give the first), or size when beyond.
std::size_t nthIndex(int n, std::size_t size) {
  const std::size_t index = n <= 1 ? 0 : static_cast<std::size_t>(n - 1);
  return std::min(index, size);
}

// The word in double quotes, inner quotes doubled.
std::string quotedWord(const std::string& word) {
  std::string quoted = "\"";
  for (char c : word) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + '"';
}

// The process's arguments from /proc, program name first, joined into one line.
std::string processCommandLine() {
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  const std::string raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::string line;
  std::size_t start = 0;
  while (start < raw.size()) {
    std::size_t end = raw.find('\0', start);
    if (end == std::string::npos) end = raw.size();
    // Quoted where the word splitter would otherwise not give it back.
    const std::string word = raw.substr(start, end - start);
    const bool plain =
        !word.empty() && word.find_first_of(kBlanks) == std::string::npos && word[0] != '"';
    if (!line.empty()) line += ' ';
    line += plain ? word : quotedWord(word);
    start = end + 1;
  }
  return line;
}

// The tests of a value, in order: Y/N, digits, letters and digits, then the Y/N defaults.
std::string testedValue(std::string value, int flags) {
  if (flags & (CmdLineOption::kYesNoDefaultYes | CmdLineOption::kYesNoDefaultNo)) {
    value = merl::upperCased(value.substr(0, 1));
    if (value != "Y" && value != "N") value.clear();
  }
  auto all = [&value](auto test) {
    return std::all_of(value.begin(), value.end(),
                       [&test](char c) { return test(static_cast<unsigned char>(c)); });
  };
  if ((flags & CmdLineOption::kDigitsOnly) &&
      !all([](unsigned char c) { return c >= '0' && c <= '9'; }))
    value.clear();
  if ((flags & CmdLineOption::kAlphanumericOnly) && !all([](unsigned char c) {
        return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
      }))
    value.clear();
  if (value.empty()) {
    if (flags & CmdLineOption::kYesNoDefaultYes)
      value = "Y";
    else if (flags & CmdLineOption::kYesNoDefaultNo)
      value = "N";
  }
  return value;
}

}  // namespace

CmdLineOption::CmdLineOption(const std::string& name, const std::string& shortName, int flags,
                             int maxLength)
    : name_(merl::upperCased(name)),
      shortName_(merl::upperCased(shortName)),
      flags_(flags),
      maxLength_(maxLength) {}

CmdLineOption::CmdLineOption(const CmdLineOption& other)
    : name_(other.name_),
      shortName_(other.shortName_),
      flags_(other.flags_),
      maxLength_(other.maxLength_),
      specified_(other.specified_) {}

CmdLineOption& CmdLineOption::operator=(const CmdLineOption& other) {
  name_ = other.name_;
  shortName_ = other.shortName_;
  flags_ = other.flags_;
  maxLength_ = other.maxLength_;
  specified_ = other.specified_;
  return *this;
}

CmdLineOption::~CmdLineOption() = default;

std::string CmdLineOption::parm(int n) const {
  const std::size_t index = nthIndex(n, values_.size());
  if (index >= values_.size()) return {};
  const std::string& value = values_[index];
  if (maxLength_ > 0 && value.size() > static_cast<std::size_t>(maxLength_))
    return value.substr(0, static_cast<std::size_t>(maxLength_));
  return value;
}

CmdLine::CmdLine(const std::string& text, int keepQuotes)
    : commandLine_(kDummyProgramName + text), keepQuotes_(keepQuotes) {}

CmdLine::CmdLine(int keepQuotes) : commandLine_(processCommandLine()), keepQuotes_(keepQuotes) {}

CmdLine::~CmdLine() = default;

int CmdLine::registerOption(CmdLineOption* option) {
  options_.push_back(option);
  return 1;
}

std::string CmdLine::file(int n) const {
  const std::size_t index = nthIndex(n, files_.size());
  return index < files_.size() ? files_[index] : std::string();
}

bool CmdLine::findToken(const char* token, bool remove) {
  std::string copy = merl::upperCased(commandLine_);
  std::replace(copy.begin(), copy.end(), '-', '/');
  const std::string_view wanted(token);
  for (std::size_t pos = copy.find(wanted); pos != std::string::npos;
       pos = copy.find(wanted, pos + 1)) {
    const std::size_t end = pos + wanted.size();
    if ((pos > 0 && !isBlank(copy[pos - 1])) || (end < copy.size() && !isBlank(copy[end])))
      continue;
    if (remove) {
      // The words on either side come together with one blank; the rest of the text, quoted
      // words included, keeps its spacing.
      const std::string before = stripped(std::string_view(commandLine_).substr(0, pos));
      const std::string after = stripped(std::string_view(commandLine_).substr(end));
      commandLine_ = before.empty() || after.empty() ? before + after : before + ' ' + after;
    }
    return true;
  }
  return false;
}

int CmdLine::isHelpRequested() {
  for (const char* token : {"/H", "/?", "/HELP", "?", "\"?\""})
    if (findToken(token, true)) return 1;
  return 0;
}

int CmdLine::isExitRequested() {
  if (findToken("/!KABOOM!", false)) return 1;
  return findToken("/EXIT", true) ? 1 : 0;
}

int CmdLine::isImmediateExitRequested() { return findToken("/!KABOOM!", true) ? 1 : 0; }

void CmdLine::splitWords() {
  std::string rest = stripped(commandLine_);
  while (!rest.empty()) {
    if (rest.find('"') == std::string::npos) {
      // No quote left: the rest is plain words.
      std::size_t start = 0;
      while ((start = rest.find_first_not_of(kBlanks, start)) != std::string::npos) {
        std::size_t end = rest.find_first_of(kBlanks, start);
        if (end == std::string::npos) end = rest.size();
        words_.push_back(rest.substr(start, end - start));
        start = end;
      }
      return;
    }
    std::size_t next = 0;  // where the rest continues after this word
    if (rest[0] == '"') {
      std::string word;
      std::size_t pos = 1;
      while (true) {
        const std::size_t quote = rest.find('"', pos);
        if (quote == std::string::npos) {
          // No closing quote: the word runs to the end of the text.
          word += rest.substr(pos);
          next = rest.size();
          break;
        }
        word += rest.substr(pos, quote - pos);
        if (quote + 1 < rest.size() && rest[quote + 1] == '"') {
          word += '"';
          pos = quote + 2;
          continue;
        }
        next = quote + 1;
        break;
      }
      words_.push_back(keepQuotes_ ? quotedWord(word) : word);
    } else {
      // A quote later on starts a quoted word only where it begins a word.
      std::size_t end = rest.find_first_of(kBlanks);
      if (end == std::string::npos) end = rest.size();
      words_.push_back(rest.substr(0, end));
      next = end;
    }
    rest = stripped(std::string_view(rest).substr(next));
  }
}

bool CmdLine::nextWordValue(std::size_t& i, std::string& value) const {
  value.clear();
  if (i + 1 >= words_.size() || isOptionWord(words_[i + 1])) return false;
  value = words_[++i];
  return true;
}

void CmdLine::examineOption(std::size_t& i) {
  const std::string& word = words_[i];
  const std::string upper = merl::upperCased(word.substr(1));
  CmdLineOption* option = nullptr;
  std::size_t nameLength = 0;
  for (CmdLineOption* candidate : options_) {
    for (const std::string* name : {&candidate->name_, &candidate->shortName_}) {
      if (name->empty() || !upper.starts_with(*name)) continue;
      if (upper.size() > name->size() && !(candidate->flags_ & CmdLineOption::kAttachedValue))
        continue;
      option = candidate;
      nameLength = name->size();
      break;
    }
    if (option) break;
  }
  if (!option) {
    invalidOptions_ += (options_.empty() ? word : merl::upperCased(word)) + ' ';
    return;
  }
  const int flags = option->flags_;
  if ((flags & ~CmdLineOption::kSwitch) == 0) {
    option->specified_ = 1;
    return;
  }

  // Only the first occurrence of an option contributes values; later ones consume theirs.
  const bool specifiedEarlier = option->specified_ != 0;
  std::string value;
  if (upper.size() > nameLength) {
    value = word.substr(1 + nameLength);  // as typed
    if (value[0] == ':' || value[0] == '=') value.erase(0, 1);
    if (value.size() >= 2 && value.front() == '(' && value.back() == ')')
      value = value.substr(1, value.size() - 2);
  } else {
    nextWordValue(i, value);
  }
  value = testedValue(std::move(value), flags);
  if (value.empty() && (flags & CmdLineOption::kValueRequired)) return;  // not given

  while (true) {
    if (!value.empty() && !specifiedEarlier) option->values_.push_back(value);
    if (!(flags & CmdLineOption::kMoreValues) || value.empty()) break;
    // A further value needs a word: with a Y/N default an empty one would never end the list.
    if (!nextWordValue(i, value)) break;
    value = testedValue(std::move(value), flags);
  }
  option->specified_ = 1;
}

int CmdLine::parse() {
  splitWords();
  if (words_.size() < 2) return hasInvalidOptions();
  for (std::size_t i = 1; i < words_.size(); ++i) {
    if (isOptionWord(words_[i]))
      examineOption(i);
    else
      files_.push_back(words_[i]);
  }
  return hasInvalidOptions();
}
