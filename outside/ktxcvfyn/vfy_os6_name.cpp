#include <strings.h>

#include <cctype>
#include <cstring>
#include <string_view>

#include "outside/ktxcvfyn/ktxcvfyn.h"

namespace {

constexpr std::size_t kMaxName = 10;
constexpr std::size_t kMaxProjectName = 32;

bool isFirst(unsigned char c) { return std::isalpha(c) || c == '$' || c == '#' || c == '@'; }
bool isFollowing(unsigned char c) {
  return isFirst(c) || std::isdigit(c) || c == '_' || c == '.';
}

// 0 when `name` is a valid name of at most `max` characters, else the position of the first
// character that is not allowed (max + 1 for one too many, 1 for an empty name).
int firstBad(std::string_view name, std::size_t max) {
  if (name.empty()) return 1;
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (i == max) return static_cast<int>(i + 1);
    const auto c = static_cast<unsigned char>(name[i]);
    if (!(i == 0 ? isFirst(c) : isFollowing(c))) return static_cast<int>(i + 1);
  }
  return 0;
}

bool isBlank(char c) { return c == ' '; }

// One field of a part text: its keyword, buffer, room and result when it is wrong.
struct SpecField {
  const char* keyword;
  char* buffer;
  std::size_t max;
  int missing;
  bool seen = false;
};

// Reads "KEYWORD(value)" at `at` into the field of that keyword; false when the text is not of
// that form there or names a keyword twice.
bool readField(std::string_view text, std::size_t& at, SpecField* fields, std::size_t count) {
  const std::size_t open = text.find('(', at);
  if (open == std::string_view::npos) return false;
  std::string_view keyword = text.substr(at, open - at);
  while (!keyword.empty() && isBlank(keyword.back())) keyword.remove_suffix(1);
  const std::size_t close = text.find(')', open + 1);
  if (close == std::string_view::npos) return false;
  std::string_view value = text.substr(open + 1, close - open - 1);
  while (!value.empty() && isBlank(value.front())) value.remove_prefix(1);
  while (!value.empty() && isBlank(value.back())) value.remove_suffix(1);
  at = close + 1;
  for (std::size_t i = 0; i < count; ++i) {
    SpecField& field = fields[i];
    if (keyword.size() != std::strlen(field.keyword) ||
        ::strncasecmp(keyword.data(), field.keyword, keyword.size()) != 0)
      continue;
    if (field.seen) return false;
    field.seen = true;
    if (firstBad(value, field.max) == 0) std::memcpy(field.buffer, value.data(), value.size());
    return true;
  }
  return false;
}

}  // namespace

int VfyOS6Name(const char* /*server*/, const char* name, int /*kind*/, int* result) {
  const int bad = name == nullptr ? 1 : firstBad(name, kMaxName);
  if (result != nullptr) *result = bad;
  return bad == 0 ? 0 : 1;
}

int ParseOS6PartSpec(const char* /*server*/, const char* text, char* project, char* group,
                     char* type, char* part) {
  if (text == nullptr || project == nullptr || group == nullptr || type == nullptr ||
      part == nullptr)
    return 1;
  SpecField fields[] = {{"PRJ", project, kMaxProjectName, 2},
                        {"GRP", group, kMaxProjectName, 3},
                        {"TYPE", type, kMaxName, 4},
                        {"PART", part, kMaxName, 5}};
  for (const SpecField& field : fields) std::memset(field.buffer, 0, field.max + 1);
  const std::string_view whole(text);
  std::size_t at = 0;
  bool any = false;
  for (;;) {
    while (at < whole.size() && isBlank(whole[at])) ++at;
    if (at == whole.size()) break;
    if (!readField(whole, at, fields, std::size(fields))) return 1;
    any = true;
  }
  if (!any) return 1;
  for (const SpecField& field : fields)
    if (field.buffer[0] == '\0') return field.missing;
  return 0;
}

char* StripBlanks(char* text) {
  if (text == nullptr) return nullptr;
  std::size_t begin = 0;
  while (isBlank(text[begin])) ++begin;
  std::size_t end = std::strlen(text);
  while (end > begin && isBlank(text[end - 1])) --end;
  std::memmove(text, text + begin, end - begin);
  text[end - begin] = '\0';
  return text;
}
