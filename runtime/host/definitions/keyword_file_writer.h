#pragma once
// Composes a keyword definition file in the layout the reader (EntryFileServers) reads back:
//
//     DEFINE_SERVER  SERVER_ALIAS_NAME(SRV1)
//                    REMOTE_LOCATION_NAME(SYS1)
//
// The entry keyword, two blanks and the first field on the entry's first line; every further
// field on a line of its own, indented to the first field's column; each field its keyword
// directly followed by "(", the value and ")"; an empty line after each entry.
//
// A value is only written when it reads back as written (runs of white space aside, which the
// reader makes single blanks): line breaks become blanks, and a value that would still not read
// back (unbalanced parentheses, "//", an entry keyword, text that the file's reader would take
// for another field) is written empty and message 231 is logged.

#include <optional>
#include <string>
#include <string_view>

namespace wvcc {

class KeywordFileWriter {
 public:
  // The field keyword that the file's reader takes a field for (empty: none), so that a value
  // which would make the field read as another one is caught.
  using FieldRecognizer = std::string_view (*)(std::string_view field);

  explicit KeywordFileWriter(FieldRecognizer recognize) : recognize_(recognize) {}

  void beginEntry(std::string_view entryKeyword);
  void field(std::string_view keyword, std::string_view value);
  // Ends the entry with its empty line.
  void endEntry();

  // The value that `keyword(value)`, written in the current entry, gives the reader, or nothing
  // when it would not come back as that one field.
  std::optional<std::string> readBack(std::string_view keyword, std::string_view value) const;

  const std::string& text() const { return text_; }

 private:
  void put(std::string_view keyword, std::string_view value);

  FieldRecognizer recognize_;
  std::string text_;
  std::string entryKeyword_;
  bool firstField_ = true;
};

// The text with every run of white space made one blank and none at either end, as the reader
// gives a value back.
std::string collapseWhiteSpace(std::string_view text);

}  // namespace wvcc
