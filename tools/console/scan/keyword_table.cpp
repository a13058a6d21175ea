#include "tools/console/scan/keyword_table.h"

#include <algorithm>
#include <array>
#include <span>

#include "platform/text/ascii_case.h"

namespace merl::console {
namespace {

// Records 0 to 48, in alphabetical order (several keywords share a bit; the bits are those of
// the request calls).
constexpr std::array<Keyword, 49> kGeneralKeywords{{
    {"ALL", 0xFFFF0000},    {"APPEND", 0x800},      {"ASIS", 0x8},        {"ATTR", 0x4000000},
    {"BATCH", 0x400},       {"BINARY", 0x200},      {"BLOCK", 0x2},       {"CACHE", 0x10},
    {"COMMAND", 0x10},      {"CONTAINER", 0x200},   {"DATE", 0x80000000}, {"DESC", 0x2000000},
    {"EDITOR", 0x400},      {"EXIST", 0x2000},      {"FILE", 0x100},      {"FIRST", 0x40000000},
    {"FORMAT", 0x10000000}, {"HOST", 0x80000000},   {"HOSTLOG", 0x4000},  {"IMMEDIATE", 0x1},
    {"INACTIVE", 0x200},    {"LENGTH", 0x20000000}, {"LOCK", 0x8000},     {"LVLCHK", 0x20000},
    {"MERL", 0x80000000},   {"MESSAGE", 0x1000},    {"MORE", 0x800000},   {"MSGID", 0x10000000},
    {"NAME", 0x100000},     {"NOEXEC", 0x200},      {"NOLOG", 0x2000},    {"NOTAG", 0x400},
    {"NOTIFY", 0x10000},    {"OS600", 0x100},       {"PACK", 0x100},      {"PROMPT", 0x100},
    {"QUEUE", 0x4},         {"REALLOCK", 0x4000},   {"REFRESH", 0x80},    {"RESPONSE", 0x20},
    {"SECOND", 0x20000000}, {"SIZE", 0x40000000},   {"SOSI", 0x40},       {"SWITCH", 0x1000},
    {"TERMINATE", 0x2},     {"TYPE", 0x8000000},    {"USER", 0x80},       {"VARY", 0x400000},
    {"WIDTH", 0x200000},
}};
static_assert(std::ranges::is_sorted(kGeneralKeywords, {}, &Keyword::text));

// Records 49 to 73, in table order.
constexpr std::array<Keyword, 25> kProjectListKeywords{{
    {"ADDRESS", 0x80000000},   {"LABEL", 0x40000000},    {"LINKTYPE", 0x20000000},
    {"BLOCKSIZE", 0x10000000}, {"DASDSIZE", 0x8000000},  {"DASDTYPE", 0x4000000},
    {"NUMFILES", 0x2000000},   {"PCTUSED", 0x1000000},   {"MIGRATED", 0x800000},
    {"OBJECTS", 0x400000},     {"NOCMDWND", 0x20},       {"PARTLIST", 0x200},
    {"GROUPLIST", 0x400},      {"PROJLIST", 0x800},      {"PJMPART", 0x10000000},
    {"PJMDESCR", 0x2000},      {"PJMTYPE", 0x20000000},  {"PJMLANG", 0x8000000},
    {"PJMLGLDATE", 0x400000},  {"PJMLGLTIME", 0x200000}, {"PJMACCESSKEY", 0x4000000},
    {"PJMGROUP", 0x40000000},  {"PJMPCODE", 0x1000000},  {"PJMLIBR", 0x20000},
    {"PJMSRCFILE", 0x4000},
}};

std::optional<std::uint32_t> firstSelecting(std::span<const Keyword> table, std::string_view word) {
  for (const Keyword& keyword : table)
    if (keywordSelects(keyword.text, word)) return keyword.bits;
  return std::nullopt;
}

}  // namespace

bool keywordSelects(std::string_view keyword, std::string_view word) {
  if (word.size() < keyword.size()) return false;
  if (!equalsIgnoringAsciiCase(word.substr(0, keyword.size()), keyword)) return false;
  return word.size() == keyword.size() || word[keyword.size()] == ' ';
}

std::optional<std::uint32_t> generalKeywordBits(std::string_view word) {
  return firstSelecting(kGeneralKeywords, word);
}

std::optional<std::uint32_t> projectListKeywordBits(std::string_view word) {
  return firstSelecting(kProjectListKeywords, word);
}

}  // namespace merl::console
