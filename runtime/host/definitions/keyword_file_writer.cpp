#include "runtime/host/definitions/keyword_file_writer.h"

#include <vector>

#include "runtime/host/definitions/definition_words.h"
#include "runtime/host/definitions/entry_file_servers.h"
#include "runtime/host/frame/message_text.h"

namespace wvcc {

namespace {

// Reads definitions from a text in memory.
class TextEntries : public EntryFileServers {
 public:
  explicit TextEntries(std::string_view text) { loadText(text); }
  std::string locateInputFile() override { return std::string(kEndMarker); }
};

std::string withoutLineBreaks(std::string_view value) {
  std::string result(value);
  for (char& c : result)
    if (c == '\n' || c == '\r') c = ' ';
  return result;
}

}  // namespace

std::string collapseWhiteSpace(std::string_view text) {
  std::vector<std::string> words;
  appendWords(text, words);
  std::string result;
  for (const std::string& word : words) {
    if (!result.empty()) result += ' ';
    result += word;
  }
  return result;
}

void KeywordFileWriter::beginEntry(std::string_view entryKeyword) {
  entryKeyword_ = entryKeyword;
  text_ += entryKeyword;
  text_ += "  ";
  firstField_ = true;
}

std::optional<std::string> KeywordFileWriter::readBack(std::string_view keyword,
                                                       std::string_view value) const {
  std::string text =
      entryKeyword_ + "  " + std::string(keyword) + '(' + withoutLineBreaks(value) + ")\n";
  TextEntries entries(text);
  if (entries.getNextEntryKeyword() != entryKeyword_) return std::nullopt;
  const std::string field = entries.getNextValueField();
  if (field == EntryFileServers::kEndMarker) return std::nullopt;
  if (entries.getNextValueField() != EntryFileServers::kEndMarker ||
      entries.getNextEntryKeyword() != EntryFileServers::kEndMarker)
    return std::nullopt;
  if (recognize_(field) != keyword) return std::nullopt;
  return entries.getNextValue(field);
}

void KeywordFileWriter::put(std::string_view keyword, std::string_view value) {
  if (!firstField_) text_ += std::string(entryKeyword_.size() + 2, ' ');
  firstField_ = false;
  text_ += keyword;
  text_ += '(';
  text_ += value;
  text_ += ")\n";
}

void KeywordFileWriter::field(std::string_view keyword, std::string_view value) {
  const std::optional<std::string> back = readBack(keyword, value);
  if (!back || *back != collapseWhiteSpace(value)) {
    logMessageText(231, std::string(keyword).c_str(), entryKeyword_.c_str());
    put(keyword, "");
    return;
  }
  put(keyword, withoutLineBreaks(value));
}

void KeywordFileWriter::endEntry() {
  if (firstField_) text_ += '\n';  // an entry without fields still ends its line
  text_ += '\n';
}

}  // namespace wvcc
