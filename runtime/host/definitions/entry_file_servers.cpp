#include "runtime/host/definitions/entry_file_servers.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>

#include "runtime/host/definitions/definition_words.h"
#include "runtime/host/frame/message_text.h"

namespace {

constexpr std::array<std::string_view, 8> kEntryKeywords = {"DEFINE_USER",
                                                            "DEFINE_SERVER",
                                                            "DEFINE_FILE",
                                                            "DEFINE_DATAAREA",
                                                            "DEFINE_PROGRAM",
                                                            "DEFINE_USERSPACE",
                                                            "DEFINE_COMMITMENT_CONTROL",
                                                            "DEFINE_NLSS_TABLE"};

constexpr std::size_t kInitialWords = 100;

// Appends the words of one line, the part from "//" on dropped.
void appendLineWords(std::string_view line, std::vector<std::string>& words) {
  if (std::size_t comment = line.find("//"); comment != std::string_view::npos)
    line = line.substr(0, comment);
  wvcc::appendWords(line, words);
}

// Reads the whole file. False on a read error; `content` then holds what was read before it.
bool readWholeFile(int fd, std::string& content) {
  char buffer[65536];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    content.append(buffer, static_cast<std::size_t>(n));
  }
}

}  // namespace

namespace wvcc {

void appendWords(std::string_view text, std::vector<std::string>& words) {
  auto white = [](char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
  };
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && white(text[i])) ++i;
    std::size_t start = i;
    while (i < text.size() && !white(text[i])) ++i;
    if (i > start) words.emplace_back(text.substr(start, i - start));
  }
}

}  // namespace wvcc

EntryFileServers::EntryFileServers() : cursor_(0) { words_.reserve(kInitialWords); }

EntryFileServers::EntryFileServers(const EntryFileServers& other)
    : words_(other.words_),
      cursor_(words_.size()),
      lastLoadIncomplete_(other.lastLoadIncomplete_) {}

EntryFileServers& EntryFileServers::operator=(const EntryFileServers& other) {
  if (this != &other) {
    words_ = other.words_;
    cursor_ = words_.size();
    lastLoadIncomplete_ = other.lastLoadIncomplete_;
  }
  return *this;
}

EntryFileServers::~EntryFileServers() = default;

bool EntryFileServers::containsEntryKeyword(std::string_view text) {
  return std::any_of(kEntryKeywords.begin(), kEntryKeywords.end(), [&](std::string_view keyword) {
    return text.find(keyword) != std::string_view::npos;
  });
}

void EntryFileServers::rewind() { cursor_ = 0; }

void EntryFileServers::loadText(std::string_view text) {
  words_.clear();
  // Lines of any length are taken whole: a line cut at a buffer size would lose the rest of its
  // entry and could shift every later field.
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    appendLineWords(text.substr(start, end - start), words_);
    start = end + 1;
  }
  rewind();
}

int EntryFileServers::loadInputFile() {
  lastLoadIncomplete_ = false;
  const std::string path = locateInputFile();
  if (path == kEndMarker) {
    wvcc::logMessageText(193);
    wvcc::logMessageText(104);
    return 1;
  }
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) return 1;

  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    lastLoadIncomplete_ = true;
    wvcc::logMessageText(103, path.c_str());
    wvcc::logMessageText(104);
    return 1;
  }
  std::string content;
  const bool complete = readWholeFile(fd, content);
  ::close(fd);
  loadText(content);
  if (!complete) {
    lastLoadIncomplete_ = true;
    wvcc::logMessageText(106, path.c_str());
    return 0;
  }
  return 1;
}

bool EntryFileServers::joinNextWord(std::string& candidate) {
  advance();
  if (!cursorValid()) return false;
  candidate += ' ';
  candidate += words_[cursor_];
  return true;
}

// Words hold no blanks, so a keyword never spans two joined words, and the parentheses of a
// candidate are those of its words: each word is looked at once, however many are joined.

std::string EntryFileServers::getNextEntryKeyword() {
  if (!cursorValid()) return std::string(kEndMarker);
  std::string candidate = words_[cursor_];
  while (!containsEntryKeyword(words_[cursor_]))
    if (!joinNextWord(candidate)) return std::string(kEndMarker);
  advance();
  return candidate;
}

std::string EntryFileServers::getNextValueField() {
  if (!cursorValid()) return std::string(kEndMarker);
  std::string candidate = words_[cursor_];
  std::size_t opened = 0;
  std::size_t closed = 0;
  for (;;) {
    const std::string& word = words_[cursor_];
    if (containsEntryKeyword(word)) return std::string(kEndMarker);  // cursor stays on it
    opened += static_cast<std::size_t>(std::count(word.begin(), word.end(), '('));
    closed += static_cast<std::size_t>(std::count(word.begin(), word.end(), ')'));
    if (closed > 0 && opened == closed) break;
    if (!joinNextWord(candidate)) return std::string(kEndMarker);
  }
  advance();
  return candidate;
}

std::string EntryFileServers::getNextValue(const std::string& field) {
  // Positions counted from 1, 0 for "none": a field with a ")" but no "(" yields the text before
  // the ")".
  const std::size_t open = field.find('(');
  const std::size_t close = field.rfind(')');
  const std::size_t p = open == std::string::npos ? 0 : open + 1;
  const std::size_t q = close == std::string::npos ? 0 : close + 1;
  if (p >= q) return {};
  std::string value = field.substr(p, q - 1 - p);
  const std::size_t first = value.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  return value.substr(first, value.find_last_not_of(' ') - first + 1);
}
