#include "platform/codepage/code_page_table.h"

#include <algorithm>
#include <array>
#include <iterator>

namespace merl::codepage {

namespace {

// Sorted by number.
constexpr CodePage kCodePages[] = {
    {37, "CP037", true, false},       {273, "CP273", true, false},   {277, "CP277", true, false},
    {278, "CP278", true, false},      {280, "CP280", true, false},   {284, "CP284", true, false},
    {285, "CP285", true, false},      {297, "CP297", true, false},   {420, "CP420", true, false},
    {424, "CP424", true, false},      {437, "CP437", true, false},   {500, "CP500", true, false},
    {819, "CP819", true, false},      {850, "CP850", true, false},   {852, "CP852", true, false},
    {871, "CP871", true, false},      {875, "CP875", true, false},   {930, "CP930", false, true},
    {932, "CP932", false, false},     {936, "CP936", false, false},  {939, "CP939", false, true},
    {949, "CP949", false, false},     {950, "CP950", false, false},  {1025, "CP1025", true, false},
    {1026, "CP1026", true, false},    {1047, "CP1047", true, false}, {1140, "CP1140", true, false},
    {1141, "CP1141", true, false},    {1142, "CP1142", true, false}, {1143, "CP1143", true, false},
    {1144, "CP1144", true, false},    {1145, "CP1145", true, false}, {1146, "CP1146", true, false},
    {1147, "CP1147", true, false},    {1148, "CP1148", true, false}, {1149, "CP1149", true, false},
    {1200, "UTF-16BE", false, false}, {1208, "UTF-8", false, false}, {1250, "CP1250", true, false},
    {1251, "CP1251", true, false},    {1252, "CP1252", true, false},
};

struct CcsidAlias {
  std::uint32_t ccsid;
  std::uint32_t codePage;
};

// CCSIDs whose number differs from their code page's. Sorted by CCSID.
constexpr CcsidAlias kCcsidAliases[] = {
    {5026, 930},    // Japanese Katakana host, extended
    {5035, 939},    // Japanese Latin host, extended
    {13488, 1200},  // UTF-16 big-endian
};

constexpr bool sortedCodePages() {
  for (std::size_t i = 1; i < std::size(kCodePages); ++i)
    if (kCodePages[i - 1].number >= kCodePages[i].number) return false;
  return true;
}
constexpr bool sortedAliases() {
  for (std::size_t i = 1; i < std::size(kCcsidAliases); ++i)
    if (kCcsidAliases[i - 1].ccsid >= kCcsidAliases[i].ccsid) return false;
  return true;
}
static_assert(sortedCodePages(), "kCodePages must be sorted by number");
static_assert(sortedAliases(), "kCcsidAliases must be sorted by CCSID");

// Every conversion looks its two code pages up, so the lookup is one index: for each number up
// to the highest known one, its position in kCodePages plus one, or 0.
constexpr std::uint32_t kHighestNumber = kCodePages[std::size(kCodePages) - 1].number;
using PositionIndex = std::array<std::uint8_t, kHighestNumber + 1>;
static_assert(std::size(kCodePages) < 255, "positions must fit the index's bytes");

constexpr PositionIndex makePositionIndex() {
  PositionIndex index{};
  for (std::size_t i = 0; i < std::size(kCodePages); ++i)
    index[kCodePages[i].number] = static_cast<std::uint8_t>(i + 1);
  return index;
}
constexpr PositionIndex kPositions = makePositionIndex();

}  // namespace

std::span<const CodePage> codePages() { return kCodePages; }

const CodePage* findCodePage(std::uint32_t number) {
  if (number > kHighestNumber || kPositions[number] == 0) return nullptr;
  return &kCodePages[kPositions[number] - 1];
}

std::optional<std::uint32_t> ccsidCodePage(std::uint32_t ccsid) {
  auto it =
      std::lower_bound(std::begin(kCcsidAliases), std::end(kCcsidAliases), ccsid,
                       [](const CcsidAlias& alias, std::uint32_t c) { return alias.ccsid < c; });
  if (it != std::end(kCcsidAliases) && it->ccsid == ccsid) return it->codePage;
  if (findCodePage(ccsid)) return ccsid;
  return std::nullopt;
}

}  // namespace merl::codepage
