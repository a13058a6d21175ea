// LIST's lines for the records of a field list, from field records written as bytes the way a
// read delivers them: names and texts zero-ended, numbers little-endian.

#include "tools/console/commands/field_lines.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace merl::console {
namespace {

constexpr std::uint32_t kType = 0x08000000;
constexpr std::uint32_t kLength = 0x20000000;
constexpr std::uint32_t kDesc = 0x02000000;
constexpr std::uint32_t kAll = kType | kLength | kDesc;

struct Field {
  std::string name;
  std::int16_t type = 4;
  std::int16_t length = 10;
  std::int16_t decimals = 0;
  std::string description;
  std::string partOf;  // not empty: a part of the concatenated field `name`
  char precision = 0;
  char letter = 0;
};

// The record bytes, 243 of them as with the field details.
std::vector<char> bytes(const Field& f) {
  std::vector<char> r(243, '\0');
  auto put = [&](std::size_t at, const std::string& text, std::size_t room) {
    std::copy_n(text.begin(), std::min(text.size(), room), r.begin() + at);
  };
  auto put16 = [&](std::size_t at, std::int16_t v) {
    r[at] = static_cast<char>(v & 0xFF);
    r[at + 1] = static_cast<char>((v >> 8) & 0xFF);
  };
  put(0, f.name, 11);
  put(11, f.partOf, 11);
  r[22] = f.precision;
  put(23, f.description, 51);
  put16(74, f.length);
  put16(76, f.decimals);
  put16(78, f.type);
  if (!f.partOf.empty()) r[99] = static_cast<char>(0x80);
  r[105] = f.letter;
  return r;
}

// Every line the fields make, the last pending one included.
std::vector<std::string> linesOf(const std::vector<Field>& fields, std::uint32_t flags) {
  FieldLines lines(flags);
  std::vector<std::string> out;
  for (const Field& f : fields) {
    for (auto& line : lines.add(parseFieldRecord(bytes(f)))) out.push_back(line);
  }
  if (auto last = lines.finish()) out.push_back(*last);
  return out;
}

TEST(FieldLines, EachFieldShowsWhatTheKeywordsAskFor) {
  const Field packed{"AMOUNT", 3, 7, 2, "Amount due", "", 0, 0};
  const struct {
    Field field;
    std::uint32_t flags;
    std::string line;
  } cases[] = {
      {packed, kAll, "AMOUNT     PACKED         7.02 Amount due"},
      {packed, 0, "AMOUNT     "},
      {packed, kType, "AMOUNT     PACKED      "},
      {packed, kLength, "AMOUNT        7.02 "},
      {packed, kDesc, "AMOUNT     Amount due"},
      {{"RATE", 1, 15, 5, "", "", 'D', 0}, kType | kLength, "RATE       FLOATD        15.05 "},
      {{"RATE", 1, 9, 3, "", "", 0, 0}, kType | kLength, "RATE       FLOATS         9.03 "},
      {{"FLAGS", 4, 4, 0, "", "", 0, 'H'}, kType | kLength, "FLAGS      HEXADECIMAL       4 "},
      {{"ODD", 20, 12, 0, "", "", 0, 0}, kType | kLength, "ODD        UNKNOWN          12 "},
      {{"ODD", -1, 12, 0, "", "", 0, 0}, kType, "ODD        UNKNOWN     "},
      {{"KANJI", 6, 30, 0, "", "", 0, 'O'}, kType | kLength, "KANJI      DBCS (O)         30 "},
      {{"KANJI", 6, 30, 0, "", "", 0, 0}, kType, "KANJI      DBCS        "},
      {{"WHEN", 11, 10, 0, "", "", 0, 0}, kType, "WHEN       DATE        "},
      {{"GAP", 10, 1, 0, "", "", 0, 0}, kType, "GAP                    "},
      // Names and texts that fill their rooms without a zero byte stop at the room's end.
      {{"ABCDEFGHIJK", 4, 10, 0, std::string(60, 'x'), "", 0, 0},
       kDesc,
       "ABCDEFGHIJK" + std::string(51, 'x')},
  };
  for (const auto& c : cases)
    EXPECT_EQ(linesOf({c.field}, c.flags), std::vector<std::string>{c.line}) << c.line;
}

TEST(FieldLines, ThePartsOfAConcatenationMakeOneLine) {
  const Field first{"FULLNAME", 4, 10, 0, "First", "FIRST", 0, 0};
  const Field last{"FULLNAME", 4, 20, 0, "Last", "LAST", 0, 0};
  const Field after{"CITY", 4, 15, 0, "City", "", 0, 0};
  EXPECT_EQ(linesOf({first, last, after}, kAll),
            (std::vector<std::string>{"FULLNAME   CHARACTER        30 CONCAT(FIRST LAST)",
                                      "CITY       CHARACTER        15 City"}));
  // Pending at the end of the list, and printed then.
  EXPECT_EQ(linesOf({after, first, last}, kLength | kDesc),
            (std::vector<std::string>{"CITY            15 City",
                                      "FULLNAME        30 CONCAT(FIRST LAST)"}));
  // A part alone shows its own line.
  EXPECT_EQ(linesOf({first, after}, kAll),
            (std::vector<std::string>{"FULLNAME   CHARACTER        10 First",
                                      "CITY       CHARACTER        15 City"}));
  // Zoned parts stay zoned; packed ones become characters; another name starts anew.
  const Field zonedA{"CODE", 2, 3, 0, "", "A", 0, 0};
  const Field zonedB{"CODE", 2, 4, 0, "", "B", 0, 0};
  const Field packedC{"SUM", 3, 5, 0, "", "C", 0, 0};
  const Field packedD{"SUM", 3, 6, 0, "", "D", 0, 0};
  EXPECT_EQ(linesOf({zonedA, zonedB, packedC, packedD}, kType | kLength),
            (std::vector<std::string>{"CODE       ZONED             7 ",
                                      "SUM        CHARACTER        11 "}));
}

}  // namespace
}  // namespace merl::console
