#include "utility/text/in_file.h"

namespace {

constexpr char kBlanks[] = " \t";
constexpr char kWhiteSpace[] = " \t\r\n\v\f";

}  // namespace

InFile::InFile() = default;

InFile::InFile(const std::string& name) { open(name); }

InFile::~InFile() = default;

int InFile::open(const std::string& name) {
  if (!name.empty()) fileName_ = name;
  if (is_open()) close();
  clear();
  std::ifstream::open(fileName_);
  lineNumber_ = 0;
  currentLine_.clear();
  return good() ? 1 : 0;
}

std::string& InFile::lineRead() {
  while (true) {
    std::getline(*this, currentLine_);
    if (fail()) return currentLine_;  // nothing left (or not readable): the line is empty
    // A last line without a line end came with the end of the file; it is delivered as any
    // line, and the end is reported by the next read.
    if (eof()) clear();
    ++lineNumber_;
    if (!currentLine_.empty() && currentLine_.back() == '\r') currentLine_.pop_back();
    if (stripBlanks_) {
      const auto first = currentLine_.find_first_not_of(kBlanks);
      if (first == std::string::npos) {
        currentLine_.clear();
      } else {
        currentLine_.erase(currentLine_.find_last_not_of(kBlanks) + 1);
        currentLine_.erase(0, first);
      }
    }
    const auto firstVisible = currentLine_.find_first_not_of(kWhiteSpace);
    if (skipBlankLines_ && firstVisible == std::string::npos) continue;
    if (skipDoubleSlashLines_ && firstVisible != std::string::npos &&
        currentLine_.compare(firstVisible, 2, "//") == 0)
      continue;
    return currentLine_;
  }
}
