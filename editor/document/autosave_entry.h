#pragma once
// The auto-save entry of a document name: under the name's key (autoNameKey) in "Application
// settings", the texts kept for the document's next open. Each is a local file (the editor's
// auto-save file of a document open for editing, or the local copy of a host member whose last
// save the host refused) with the stamp of the host member its text was based on, all zero when
// that is not known (a local document's text, or an entry written before stamps were kept) or
// when the member did not exist then, and the process id and start (processStart) of the editor
// whose open document the auto-save file belongs to, 0 for a kept copy, which no editor holds.
//
// The value is one text: per text its file, its stamp (32 hexadecimal digits, "NONE" for a
// member that did not exist, or empty) and its editor (the decimal process id followed by ":"
// and its start, or the id alone as entries were written before, or empty), all separated by
// zero bytes. A value without a zero byte is one file without stamp or editor, as entries were
// written before. Several editors of one user may
// keep texts of one name: each change of an entry reads and writes it in one transaction of the
// store, and adds, changes or takes out one file only.

#include <sys/types.h>

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "editor/document/document_info.h"

namespace merl {
class NamedProfile;
}

namespace merl::extension {

struct KeptText {
  std::string file;
  MemberStamp base{};
  pid_t editor = 0;
  std::string editorStart{};  // the editor's processStart; empty when not known
  bool newMember = false;     // kept for a host member that did not exist then; `base` all zero
};

// The stamp field of a text kept for a host member that did not exist.
inline constexpr std::string_view kNoMemberField = "NONE";

// The texts a stored value holds, in their order. Texts without a file name are skipped; a
// stamp field that is neither 32 hexadecimal digits nor kNoMemberField is taken as not known, an
// editor field that does not begin with a positive decimal process id (ended by ":" or the
// field's end) as none.
inline std::vector<KeptText> decodeKeptTexts(std::string_view value) {
  std::vector<std::string_view> fields;
  for (std::size_t from = 0;;) {
    const std::size_t end = value.find('\0', from);
    fields.push_back(value.substr(from, end == std::string_view::npos ? end : end - from));
    if (end == std::string_view::npos) break;
    from = end + 1;
  }
  const auto digit = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
  };
  const auto field = [&](std::size_t i) {
    return i < fields.size() ? fields[i] : std::string_view{};
  };
  std::vector<KeptText> texts;
  for (std::size_t i = 0; i < fields.size(); i += 3) {
    if (fields[i].empty()) continue;
    KeptText text{.file = std::string(fields[i])};
    const std::string_view stamp = field(i + 1);
    text.newMember = stamp == kNoMemberField;
    if (stamp.size() == 2 * sizeof text.base.bytes &&
        std::all_of(stamp.begin(), stamp.end(), [&](char c) { return digit(c) >= 0; })) {
      for (std::size_t b = 0; b < sizeof text.base.bytes; ++b)
        text.base.bytes[b] =
            static_cast<std::uint8_t>(digit(stamp[2 * b]) * 16 + digit(stamp[2 * b + 1]));
    }
    const std::string_view editor = field(i + 2);
    const std::string_view id = editor.substr(0, editor.find(':'));
    pid_t pid = 0;
    const auto [end, error] = std::from_chars(id.data(), id.data() + id.size(), pid);
    if (error == std::errc{} && end == id.data() + id.size() && pid > 0) {
      text.editor = pid;
      if (id.size() < editor.size()) text.editorStart = editor.substr(id.size() + 1);
    }
    texts.push_back(std::move(text));
  }
  return texts;
}

inline std::string encodeKeptTexts(const std::vector<KeptText>& texts) {
  constexpr char kDigits[] = "0123456789ABCDEF";
  std::string value;
  for (const KeptText& text : texts) {
    if (!value.empty()) value.push_back('\0');
    value += text.file;
    value.push_back('\0');
    if (text.newMember) {
      value += kNoMemberField;
    } else if (!isEmptyStamp(text.base)) {
      for (const std::uint8_t byte : text.base.bytes) {
        value.push_back(kDigits[byte >> 4]);
        value.push_back(kDigits[byte & 0x0F]);
      }
    }
    value.push_back('\0');
    if (text.editor > 0) {
      value += std::to_string(text.editor);
      if (!text.editorStart.empty()) value += ":" + text.editorStart;
    }
  }
  return value;
}

// The texts kept for the document name; none when it has no entry. Throws the store's
// ProfileError.
std::vector<KeptText> keptTexts(NamedProfile& settings, const std::string& documentName);

// Adds the text to the name's entry, or gives its file's text there the new stamp and editor. A
// text without a file name is not kept.
void keepText(NamedProfile& settings, const std::string& documentName, const KeptText& text);

// Takes the file's text out of the name's entry; the key goes with its last text. Nothing for
// an empty file name.
void forgetText(NamedProfile& settings, const std::string& documentName, const std::string& file);

}  // namespace merl::extension
