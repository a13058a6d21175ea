#include "request/services/project/project_entries.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "request/ktxcreq.h"

static_assert(sizeof(ProjectEntry) == 136);
static_assert(offsetof(ProjectEntry, code) == 33 && offsetof(ProjectEntry, flag1) == 40 &&
              offsetof(ProjectEntry, flag2) == 44 && offsetof(ProjectEntry, text) == 48 &&
              offsetof(ProjectEntry, flag3) == 132);
static_assert(sizeof(GroupEntry) == 260);
static_assert(offsetof(GroupEntry, flag1) == 36 && offsetof(GroupEntry, flag2) == 40 &&
              offsetof(GroupEntry, group) == 44 && offsetof(GroupEntry, promotion) == 77 &&
              offsetof(GroupEntry, nextGroup) == 115 && offsetof(GroupEntry, code) == 148 &&
              offsetof(GroupEntry, text) == 162 && offsetof(GroupEntry, library) == 243 &&
              offsetof(GroupEntry, mark) == 256);

namespace merl::request {

namespace {

// `width` characters of the line from `column` into a text field of width + 1 bytes: trailing
// blanks dropped, NUL-filled to the end of the field.
template <std::size_t N>
void putText(char (&field)[N], std::string_view line, std::size_t column, std::size_t width) {
  static_assert(N > 0);
  std::string_view text = line.substr(column, std::min(width, N - 1));
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  std::memset(field, 0, N);
  std::memcpy(field, text.data(), text.size());
}

std::uint32_t flagAt(std::string_view line, std::size_t column, char set) {
  return set != '\0' && line[column] == set ? 1 : 0;
}

}  // namespace

void fillProjectEntry(std::string_view line, void* entry, char) {
  auto& e = *static_cast<ProjectEntry*>(entry);
  putText(e.project, line, 0, 32);
  putText(e.code, line, 32, 4);
  e.flag1 = flagAt(line, 36, '1');
  e.flag2 = flagAt(line, 37, '1');
  putText(e.text, line, 38, 80);
  e.flag3 = flagAt(line, 118, '1');
}

void fillGroupEntry(std::string_view line, void* entry, char mark) {
  auto& e = *static_cast<GroupEntry*>(entry);
  putText(e.project, line, 0, 32);
  e.flag1 = flagAt(line, 36, '1');
  e.flag2 = flagAt(line, 37, '1');
  putText(e.group, line, kGroupNameColumn, 32);
  // Of the five characters of the column only the first four are kept.
  putText(e.promotion, line, 152, 5);
  putText(e.nextGroup, line, 157, 32);
  putText(e.code, line, 118, 2);
  putText(e.text, line, 189, 80);
  putText(e.library, line, 284, 10);
  e.mark = flagAt(line, 300, mark);
}

}  // namespace merl::request
