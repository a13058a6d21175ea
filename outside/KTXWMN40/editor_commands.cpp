// The editor's command language: the first word of a command line selects the command.

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "outside/KTXWMN40/editor.h"
#include "outside/KTXWMN40/transcript.h"
#include "platform/text/ascii_case.h"

namespace merl::editor {

namespace {

constexpr char kNoFile[] = "\"\"";  // the name of a document without a file

// Commands that only leave their trace in the transcript.
const std::set<std::string> kRecordedOnly = {"CMD",     "LIST",  "MISC", "MACRO",
                                             "TRIGGER", "SSHOW", "MSG",  "CHECK"};
// Settings that belong to one document; the others are the editor's.
const std::set<std::string> kDocumentSettings = {"BROWSE",  "READONLY",           "TEXTLIMIT",
                                                 "PARSER",  "AUTOCHECK",          "RECORDING",
                                                 "PROFILE", "PREFIXDISPLAYFORMAT"};

// Reads commands word by word: blanks separate words, a word that begins with a double quote
// runs to the next one (quotes kept).
class Words {
 public:
  explicit Words(std::string_view text) : text_(text) {}
  std::string next() {
    at_ = std::min(text_.find_first_not_of(' ', at_), text_.size());
    if (at_ == text_.size()) return {};
    std::size_t end = text_[at_] == '"' ? text_.find('"', at_ + 1) : text_.find(' ', at_);
    if (end == std::string_view::npos)
      end = text_.size();
    else if (text_[at_] == '"')
      ++end;
    std::string word(text_.substr(at_, end - at_));
    at_ = end;
    return word;
  }
  // The rest after one blank, as it stands.
  std::string rest() const {
    const std::size_t from = at_ < text_.size() && text_[at_] == ' ' ? at_ + 1 : at_;
    return std::string(text_.substr(std::min(from, text_.size())));
  }
  // The rest without the blanks around it.
  std::string trimmedRest() const {
    const std::size_t first = text_.find_first_not_of(' ', at_);
    if (first == std::string_view::npos) return {};
    return std::string(text_.substr(first, text_.find_last_not_of(' ') - first + 1));
  }

 private:
  std::string_view text_;
  std::size_t at_ = 0;
};

// A name as a command gives it: quotes around it go, except for the name of no file.
std::string unquoted(const std::string& name) {
  if (name.size() > 2 && name.front() == '"' && name.back() == '"')
    return name.substr(1, name.size() - 2);
  return name;
}

// An option word: begins with '/' and holds no second '/' (such a word is a path).
bool isOption(const std::string& word) {
  return word.starts_with('/') && word.find('/', 1) == std::string::npos;
}

// The options of LXKDIT whose value is the next word (the others, such as /O, /NFL and /V,
// stand alone).
const std::set<std::string> kOptionsWithValue = {"/BIDI", "/DT", "/L",  "/LB",   "/N",
                                                 "/P",    "/PF", "/PT", "/SOSI", "/ST"};

// The file word and the document type (/DT) of an LXKDIT argument text.
struct FileArguments {
  std::string name;  // empty when none is given
  std::string documentType;
};

FileArguments fileArguments(Words& words) {
  FileArguments arguments;
  for (std::string word = words.next(); !word.empty(); word = words.next()) {
    if (!isOption(word)) {
      if (arguments.name.empty()) arguments.name = unquoted(word);
    } else if (equalsIgnoringAsciiCase(word, "/DT")) {
      arguments.documentType = words.next();
    } else if (kOptionsWithValue.contains(upperCased(word))) {
      words.next();
    }
  }
  return arguments;
}

enum class Read { kRead, kMissing, kFailed };

Read readFile(const std::string& name, std::string* bytes) {
  std::error_code error;
  if (!std::filesystem::exists(name, error)) return Read::kMissing;
  if (std::filesystem::is_directory(name, error)) return Read::kFailed;
  std::ifstream file(name, std::ios::binary);
  if (!file) return Read::kFailed;
  std::ostringstream content;
  content << file.rdbuf();
  *bytes = content.str();
  return file.bad() ? Read::kFailed : Read::kRead;
}

// Changes that a user makes: refused in a document that is locked, open for browsing or read-only.
bool refusesChanges(const Document& document) {
  auto on = [&](const char* name) {
    const auto found = document.settings.find(name);
    return found != document.settings.end() && equalsIgnoringAsciiCase(found->second, "ON");
  };
  return document.locked || on("READONLY") || on("BROWSE");
}

}  // namespace

bool writeFile(const std::string& name, const std::vector<Line>& lines, bool finalLineEnd) {
  const std::string temporary = name + ".merledit-" + std::to_string(getpid());
  {
    std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
    if (!writeLines(file, lines, finalLineEnd) || !file.flush()) {
      std::remove(temporary.c_str());
      return false;
    }
  }
  std::error_code error;
  std::filesystem::rename(temporary, name, error);
  if (error) std::remove(temporary.c_str());
  return !error;
}

int Editor::dispatch(long element, const std::string& text, std::uint8_t* block) {
  Words words(text);
  const std::string verb = upperCased(words.next());
  Document* document = current_;
  auto newLines = [this](const std::vector<std::string>& texts) {
    std::vector<Line> lines;
    for (const std::string& line : texts) lines.push_back({nextElement_++, line, {}, {}});
    return lines;
  };
  auto emptied = [&](Document& changed) {
    if (changed.lines.empty()) changed.lines = newLines({""});
    changed.current = std::min(changed.current, changed.lines.size() - 1);
  };

  if (verb == "MERL") return callMerl(text.size() > 5 ? text.substr(5) : "");
  if (kRecordedOnly.contains(verb)) return kDone;
  if (verb == "SUBMIT") {
    words.next();  // NONE or WRITE
    words.next();  // SYNCH
    std::string nested = words.trimmedRest();
    if (nested.starts_with('"')) {
      const std::size_t end = nested.find('"', 1);
      const std::string progress = nested.substr(1, end == std::string::npos ? end : end - 1);
      if (transcript_) transcript_->progress(progress);
      nested = end == std::string::npos ? "" : Words(nested.substr(end + 1)).trimmedRest();
    }
    return execute(data_, 0, nested, "", nested);
  }
  if (verb == "MULT") {
    std::string commands = words.trimmedRest();
    if (commands.empty()) return kDone;
    const char separator = commands.front();
    int result = kDone;
    std::istringstream pieces(commands.substr(1));
    for (std::string piece; std::getline(pieces, piece, separator);) {
      const std::string command = Words(piece).trimmedRest();
      if (command.empty()) continue;
      const int one = execute(data_, 0, command, "", command);
      if (result == kDone) result = one;
    }
    return result;
  }
  if (verb == "GODOC") {
    std::string word = upperCased(words.next());
    const bool activate = word != "NOACT";
    if (!activate) word = upperCased(words.next());
    if (word != "FIND") return kUnknownCommand;
    const std::string name = unquoted(words.trimmedRest());
    for (const auto& open : documents_) {
      if (open->name != name) continue;
      if (activate) makeCurrent(open.get());
      if (block) writeDocumentToken(block, open->number);
      return kDone;
    }
    return kNotFound;
  }
  if (verb == "LXKDIT") {
    const std::string action = upperCased(words.next());
    if (action == "LX") {
      const FileArguments arguments = fileArguments(words);
      const std::string name = arguments.name.empty() ? kNoFile : arguments.name;
      std::string bytes;
      bool finalLineEnd = false;
      if (name != kNoFile && readFile(name, &bytes) == Read::kFailed) return kFailed;
      Document& opened = open(name);
      opened.lines = newLines(splitLines(bytes, &finalLineEnd));
      opened.finalLineEnd = finalLineEnd;
      if (!arguments.documentType.empty())
        opened.settings["PROFILE"] = upperCased(arguments.documentType);
      return kDone;
    }
    if (!document) return kFailed;
    if (action == "SAVE") {
      const FileArguments arguments = fileArguments(words);
      const std::string name = arguments.name.empty() ? document->name : arguments.name;
      if (name == kNoFile) return kRefused;
      if (!writeFile(name, document->lines, document->finalLineEnd)) return kFailed;
      document->changes = 0;
      return kDone;
    }
    if (action == "SET") {
      if (upperCased(words.next()) != "NAME") return kUnknownCommand;
      document->name = unquoted(words.trimmedRest());
      makeCurrent(document);
      return kDone;
    }
    if (document->locked) return kRefused;
    if (action == "GET") {
      const FileArguments arguments = fileArguments(words);
      std::string bytes;
      bool finalLineEnd = false;
      if (readFile(arguments.name, &bytes) != Read::kRead) return kFailed;
      const std::vector<Line> lines = newLines(splitLines(bytes, &finalLineEnd));
      document->lines.insert(document->lines.begin() + static_cast<long>(document->current) + 1,
                             lines.begin(), lines.end());
      document->changes += static_cast<long>(lines.size());
      return kDone;
    }
    if (action == "LOAD") {
      std::string bytes;
      if (document->name == kNoFile) return kRefused;
      if (readFile(document->name, &bytes) == Read::kFailed) return kFailed;
      document->lines = newLines(splitLines(bytes, &document->finalLineEnd));
      document->current = 0;
      document->changes = 0;
      document->blockFirst = document->blockLast = 0;
      return kDone;
    }
    return kUnknownCommand;
  }
  if (verb == "QUIT" || verb == "QQUIT") {
    if (!document) return kFailed;
    callMerl("C");
    close(*document);
    return kDone;
  }
  if (verb == "SET" || verb == "FONTS") {
    std::string name = verb == "FONTS" ? "FONTS" : words.next();
    const std::string value = words.rest();
    if (menus_.set(name, value)) return kDone;
    name = upperCased(name);
    if (name == "CONTENT" || name == "CLASS" || name == "FONTS") {
      Document* holder = nullptr;
      Line* line = lineOf(element, &holder);
      if (!line) return kFailed;
      if (name == "CONTENT") {
        if (refusesChanges(*holder)) return kRefused;
        line->text = value;
        ++holder->changes;
      } else {
        (name == "CLASS" ? line->lineClass : line->fonts) = value;
      }
      return kDone;
    }
    if (document && (name.starts_with("DOCVAR.") || kDocumentSettings.contains(name)))
      document->settings[name] = value;
    else
      settings_[name] = value;
    return kDone;
  }
  if (!document) return verb.empty() ? kDone : kFailed;
  if (verb == "TOP" || verb == "BOTTOM") {
    document->current = verb == "TOP" ? 0 : document->lines.size() - 1;
    return kDone;
  }
  if (verb == "BLOCK") {
    const std::string action = upperCased(words.next());
    if (action == "CLEAR") {
      document->blockFirst = document->blockLast = 0;
      return kDone;
    }
    if (action == "SET") {
      const long at = document->lines[document->current].element;
      if (document->blockFirst == 0 || document->blockLast != 0)
        document->blockFirst = at, document->blockLast = 0;
      else
        document->blockLast = at;
      return kDone;
    }
    if (action != "DELETE") return kUnknownCommand;
    if (refusesChanges(*document)) return kRefused;
    std::size_t first = document->indexOf(document->blockFirst);
    std::size_t last = document->blockLast ? document->indexOf(document->blockLast) : first;
    if (first == document->lines.size() || last == document->lines.size()) return kFailed;
    if (first > last) std::swap(first, last);
    document->lines.erase(document->lines.begin() + static_cast<long>(first),
                          document->lines.begin() + static_cast<long>(last) + 1);
    document->current = first;
    document->blockFirst = document->blockLast = 0;
    ++document->changes;
    emptied(*document);
    return kDone;
  }
  if (refusesChanges(*document) && (verb == "INSERT" || verb == "DELETE")) return kRefused;
  if (verb == "INSERT") {
    const auto lines = newLines({words.rest()});
    document->lines.insert(document->lines.begin() + static_cast<long>(document->current) + 1,
                           lines.front());
    ++document->current;
    ++document->changes;
    return kDone;
  }
  if (verb == "DELETE") {
    document->lines.erase(document->lines.begin() + static_cast<long>(document->current));
    ++document->changes;
    emptied(*document);
    return kDone;
  }
  return verb.empty() ? kDone : kUnknownCommand;
}

}  // namespace merl::editor
