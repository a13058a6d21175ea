// The editor's command language: the first word of a command line selects the command.

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "outside/KTXWMN40/editor.h"
#include "outside/KTXWMN40/transcript.h"
#include "platform/text/ascii_case.h"

namespace merl::editor {

namespace {

constexpr char kNoFile[] = "\"\"";  // the name of a document without a file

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

// One command line being run: its words after the verb, and the document current when it began.
// Each verb has a handler (kVerbs below); the editor is its friend.
class CommandRun {
 public:
  CommandRun(Editor& editor, long element, const std::string& text, std::uint8_t* block)
      : editor_(editor),
        element_(element),
        text_(text),
        block_(block),
        words_(text),
        verb_(upperCased(words_.next())),
        document_(editor.current_) {}

  int run();

 private:
  int merl();
  int recordedOnly() { return kDone; }
  int submit();
  int mult();
  int godoc();
  int lxkdit();
  int quit();
  int set();
  int topOrBottom();
  int block();
  int insert();
  int deleteLine();

  // New lines with fresh element numbers.
  std::vector<Line> newLines(const std::vector<std::string>& texts);
  // Keeps a document that lost lines with at least one line and its current line among them.
  void emptied(Document& changed);

  // A verb's handler, and whether the verb needs a current document (without one it fails).
  struct Verb {
    int (CommandRun::*handler)();
    bool needsDocument;
  };
  static const std::map<std::string, Verb, std::less<>> kVerbs;

  Editor& editor_;
  const long element_;
  const std::string& text_;
  std::uint8_t* const block_;
  Words words_;
  const std::string verb_;
  Document* const document_;
};

const std::map<std::string, CommandRun::Verb, std::less<>> CommandRun::kVerbs = {
    {"MERL", {&CommandRun::merl, false}},
    // Commands that only leave their trace in the transcript.
    {"CMD", {&CommandRun::recordedOnly, false}},
    {"LIST", {&CommandRun::recordedOnly, false}},
    {"MISC", {&CommandRun::recordedOnly, false}},
    {"MACRO", {&CommandRun::recordedOnly, false}},
    {"TRIGGER", {&CommandRun::recordedOnly, false}},
    {"SSHOW", {&CommandRun::recordedOnly, false}},
    {"MSG", {&CommandRun::recordedOnly, false}},
    {"CHECK", {&CommandRun::recordedOnly, false}},
    {"SUBMIT", {&CommandRun::submit, false}},
    {"MULT", {&CommandRun::mult, false}},
    {"GODOC", {&CommandRun::godoc, false}},
    {"LXKDIT", {&CommandRun::lxkdit, false}},
    {"QUIT", {&CommandRun::quit, true}},
    {"QQUIT", {&CommandRun::quit, true}},
    {"SET", {&CommandRun::set, false}},
    {"FONTS", {&CommandRun::set, false}},
    {"TOP", {&CommandRun::topOrBottom, true}},
    {"BOTTOM", {&CommandRun::topOrBottom, true}},
    {"BLOCK", {&CommandRun::block, true}},
    {"INSERT", {&CommandRun::insert, true}},
    {"DELETE", {&CommandRun::deleteLine, true}},
};

int CommandRun::run() {
  const auto found = kVerbs.find(verb_);
  // An empty line does nothing; an unknown verb is not known to a document, and fails without one.
  if (found == kVerbs.end()) return verb_.empty() ? kDone : document_ ? kUnknownCommand : kFailed;
  if (found->second.needsDocument && !document_) return kFailed;
  return (this->*found->second.handler)();
}

std::vector<Line> CommandRun::newLines(const std::vector<std::string>& texts) {
  std::vector<Line> lines;
  for (const std::string& line : texts) lines.push_back({editor_.nextElement_++, line, {}, {}});
  return lines;
}

void CommandRun::emptied(Document& changed) {
  if (changed.lines.empty()) changed.lines = newLines({""});
  changed.current = std::min(changed.current, changed.lines.size() - 1);
}

int CommandRun::merl() { return editor_.callMerl(text_.size() > 5 ? text_.substr(5) : ""); }

int CommandRun::submit() {
  words_.next();  // NONE or WRITE
  words_.next();  // SYNCH
  std::string nested = words_.trimmedRest();
  if (nested.starts_with('"')) {
    const std::size_t end = nested.find('"', 1);
    const std::string progress = nested.substr(1, end == std::string::npos ? end : end - 1);
    if (editor_.transcript_) editor_.transcript_->progress(progress);
    nested = end == std::string::npos ? "" : Words(nested.substr(end + 1)).trimmedRest();
  }
  return editor_.execute(editor_.data_, 0, nested, "", nested);
}

int CommandRun::mult() {
  std::string commands = words_.trimmedRest();
  if (commands.empty()) return kDone;
  const char separator = commands.front();
  int result = kDone;
  std::istringstream parts(commands.substr(1));
  for (std::string part; std::getline(parts, part, separator);) {
    const std::string command = Words(part).trimmedRest();
    if (command.empty()) continue;
    const int one = editor_.execute(editor_.data_, 0, command, "", command);
    if (result == kDone) result = one;
  }
  return result;
}

int CommandRun::godoc() {
  std::string word = upperCased(words_.next());
  const bool activate = word != "NOACT";
  if (!activate) word = upperCased(words_.next());
  if (word != "FIND") return kUnknownCommand;
  const std::string name = unquoted(words_.trimmedRest());
  for (const auto& open : editor_.documents_) {
    if (open->name != name) continue;
    if (activate) editor_.makeCurrent(open.get());
    if (block_) writeDocumentToken(block_, open->number);
    return kDone;
  }
  return kNotFound;
}

int CommandRun::lxkdit() {
  const std::string action = upperCased(words_.next());
  if (action == "LX") {
    const FileArguments arguments = fileArguments(words_);
    const std::string name = arguments.name.empty() ? kNoFile : arguments.name;
    std::string bytes;
    bool finalLineEnd = false;
    if (name != kNoFile && readFile(name, &bytes) == Read::kFailed) return kFailed;
    Document& opened = editor_.open(name);
    opened.lines = newLines(splitLines(bytes, &finalLineEnd));
    opened.finalLineEnd = finalLineEnd;
    if (!arguments.documentType.empty())
      opened.settings["PROFILE"] = upperCased(arguments.documentType);
    return kDone;
  }
  Document* const document = document_;
  if (!document) return kFailed;
  if (action == "SAVE") {
    const FileArguments arguments = fileArguments(words_);
    const std::string name = arguments.name.empty() ? document->name : arguments.name;
    if (name == kNoFile) return kRefused;
    if (!writeFile(name, document->lines, document->finalLineEnd)) return kFailed;
    document->changes = 0;
    return kDone;
  }
  if (action == "SET") {
    if (upperCased(words_.next()) != "NAME") return kUnknownCommand;
    document->name = unquoted(words_.trimmedRest());
    editor_.makeCurrent(document);
    return kDone;
  }
  if (document->locked) return kRefused;
  if (action == "GET") {
    const FileArguments arguments = fileArguments(words_);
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

int CommandRun::quit() {
  editor_.callMerl("C");
  editor_.close(*document_);
  return kDone;
}

// SET name value, and FONTS value (SET FONTS).
int CommandRun::set() {
  std::string name = verb_ == "FONTS" ? "FONTS" : words_.next();
  const std::string value = words_.rest();
  if (editor_.menus_.set(name, value)) return kDone;
  name = upperCased(name);
  if (name == "CONTENT" || name == "CLASS" || name == "FONTS") {
    Document* holder = nullptr;
    Line* line = editor_.lineOf(element_, &holder);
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
  if (document_ && (name.starts_with("DOCVAR.") || kDocumentSettings.contains(name)))
    document_->settings[name] = value;
  else
    editor_.settings_[name] = value;
  return kDone;
}

int CommandRun::topOrBottom() {
  document_->current = verb_ == "TOP" ? 0 : document_->lines.size() - 1;
  return kDone;
}

int CommandRun::block() {
  Document& document = *document_;
  const std::string action = upperCased(words_.next());
  if (action == "CLEAR") {
    document.blockFirst = document.blockLast = 0;
    return kDone;
  }
  if (action == "SET") {
    const long at = document.lines[document.current].element;
    if (document.blockFirst == 0 || document.blockLast != 0)
      document.blockFirst = at, document.blockLast = 0;
    else
      document.blockLast = at;
    return kDone;
  }
  if (action != "DELETE") return kUnknownCommand;
  if (refusesChanges(document)) return kRefused;
  std::size_t first = document.indexOf(document.blockFirst);
  std::size_t last = document.blockLast ? document.indexOf(document.blockLast) : first;
  if (first == document.lines.size() || last == document.lines.size()) return kFailed;
  if (first > last) std::swap(first, last);
  document.lines.erase(document.lines.begin() + static_cast<long>(first),
                       document.lines.begin() + static_cast<long>(last) + 1);
  document.current = first;
  document.blockFirst = document.blockLast = 0;
  ++document.changes;
  emptied(document);
  return kDone;
}

int CommandRun::insert() {
  Document& document = *document_;
  if (refusesChanges(document)) return kRefused;
  const auto lines = newLines({words_.rest()});
  document.lines.insert(document.lines.begin() + static_cast<long>(document.current) + 1,
                        lines.front());
  ++document.current;
  ++document.changes;
  return kDone;
}

int CommandRun::deleteLine() {
  Document& document = *document_;
  if (refusesChanges(document)) return kRefused;
  document.lines.erase(document.lines.begin() + static_cast<long>(document.current));
  ++document.changes;
  emptied(document);
  return kDone;
}

int Editor::dispatch(long element, const std::string& text, std::uint8_t* block) {
  return CommandRun(*this, element, text, block).run();
}

}  // namespace merl::editor
