// The sequence-number columns of member files that the workstation-local server reads and
// writes: the field moves to the front of each record read and back behind the text written.

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <string>

#include "request/streams/local/local_file_block.h"

namespace merl::request {

namespace {

// Columns beyond this are refused, so that start + length - 1 and twice the end stay in range.
constexpr unsigned long kMaxColumn = 0x7FFF;

// The number behind `key` in the upper-cased options text, up to the next blank; 0 when absent.
unsigned long optionValue(const std::string& options, const char* key) {
  const std::size_t at = options.find(key);
  if (at == std::string::npos) return 0;
  const std::size_t from = at + std::char_traits<char>::length(key);
  const std::string value = options.substr(from, options.find(' ', from) - from);
  const unsigned long number = std::strtoul(value.c_str(), nullptr, 10);
  return number > kMaxColumn ? kMaxColumn + 1 : number;
}

}  // namespace

LocalSequence AdeLocalParseSequence(const char* options) {
  LocalSequence sequence;
  if (options == nullptr) return sequence;
  // A copy: the caller's text stays as it was.
  std::string text(options);
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  const unsigned long length = optionValue(text, "SEQLN=");
  const unsigned long start = optionValue(text, "SEQST=");
  if (length == 0 || length > kMaxColumn || start > kMaxColumn || start + length - 1 > kMaxColumn)
    return sequence;
  sequence.length = static_cast<std::uint16_t>(length);
  sequence.start = static_cast<std::uint16_t>(start);
  sequence.end = static_cast<std::uint16_t>(start + length - 1);
  sequence.relocate = start > 1;
  return sequence;
}

void relocateForRead(const LocalSequence& sequence, std::string_view line, bool lastLine,
                     std::string* record) {
  const std::size_t textEnd = std::min<std::size_t>(line.size(), sequence.start - 1u);
  std::string_view field =
      line.size() > textEnd ? line.substr(textEnd, sequence.length) : std::string_view{};
  record->assign(field);
  record->append(sequence.length - field.size(), ' ');
  std::string_view text = line.substr(0, textEnd);
  const std::size_t kept = text.find_last_not_of(' ');
  text = kept == std::string_view::npos ? std::string_view{} : text.substr(0, kept + 1);
  record->append(text);
  if (text.empty() && lastLine) record->push_back(' ');
}

void relocateForWrite(const LocalSequence& sequence, std::string_view record, std::string* line) {
  const std::size_t fieldSize = std::min<std::size_t>(record.size(), sequence.length);
  const std::size_t textRoom = sequence.start - 1u;
  std::string_view text = record.substr(fieldSize);
  text = text.substr(0, std::min(text.size(), textRoom));
  line->assign(text);
  line->append(textRoom - text.size(), ' ');
  line->append(record.substr(0, fieldSize));
}

}  // namespace merl::request
