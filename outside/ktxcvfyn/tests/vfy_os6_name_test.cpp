#include <gtest/gtest.h>

#include <cstring>
#include <utility>

#include "outside/ktxcvfyn/ktxcvfyn.h"

namespace {

TEST(VfyOS6Name, AcceptsHostNamesAndPointsAtTheFirstBadCharacter) {
  const struct {
    const char* name;
    int result;  // 0 valid, else the position of the first bad character
  } cases[] = {
      {"HELLO", 0},       {"hello", 0},       {"$A#B@C_D.E", 0}, {"ABCDEFGHIJ", 0},
      {"#1", 0},          {"ABCDEFGHIJK", 11}, {"", 1},          {"1ABC", 1},
      {"_ABC", 1},        {"AB C", 3},        {"\"AB\"", 1},     {"AB(C", 3},
      {"A)", 2},          {"*", 1},           {"A-B", 2},
  };
  for (const auto& c : cases) {
    int result = -1;
    EXPECT_EQ(VfyOS6Name("MYSRV", c.name, 2, &result), c.result == 0 ? 0 : 1) << c.name;
    EXPECT_EQ(result, c.result) << c.name;
  }
}

TEST(VfyOS6Name, ANullNameIsNotValidAndTheResultMayBeLeftOut) {
  EXPECT_EQ(VfyOS6Name(nullptr, nullptr, 2, nullptr), 1);
  EXPECT_EQ(VfyOS6Name(nullptr, "OK", 2, nullptr), 0);
}

}  // namespace

namespace {

TEST(ParseOS6PartSpec, SplitsTheFourNamesOrTellsWhichIsWrong) {
  const struct {
    const char* text;
    int result;
    const char* fields[4];  // project, group, type, part as written
  } cases[] = {
      {"PRJ(PAYROLL) GRP(DEV) TYPE(RPG) PART(PAYCALC)", 0, {"PAYROLL", "DEV", "RPG", "PAYCALC"}},
      {"  part( Paycalc ) type(RPG)   GRP(DEV)PRJ(A23456789012345678901234567890AB) ",
       0,
       {"A23456789012345678901234567890AB", "DEV", "RPG", "Paycalc"}},
      {"", 1, {"", "", "", ""}},
      {"   ", 1, {"", "", "", ""}},
      {"PRJ(PAYROLL", 1, {"", "", "", ""}},
      {"PAYROLL/QRPGSRC(PAYCALC)", 1, {"", "", "", ""}},
      {"PRJ(A) PRJ(B) GRP(G) TYPE(T) PART(P)", 1, {"A", "", "", ""}},
      {"GRP(DEV) TYPE(RPG) PART(PAYCALC)", 2, {"", "DEV", "RPG", "PAYCALC"}},
      {"PRJ(ABBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBB) GRP(D) TYPE(T) PART(P)", 2, {"", "D", "T", "P"}},
      {"PRJ(P) GRP() TYPE(T) PART(P)", 3, {"P", "", "T", "P"}},
      {"PRJ(P) GRP(D V) TYPE(T) PART(P)", 3, {"P", "", "T", "P"}},
      {"PRJ(P) GRP(D) TYPE(ABCDEFGHIJK) PART(P)", 4, {"P", "D", "", "P"}},
      {"PRJ(P) GRP(D) TYPE(T) PART('X')", 5, {"P", "D", "T", ""}},
      {"PRJ(P) GRP(D) TYPE(T) PART(1X)", 5, {"P", "D", "T", ""}},
      {"PRJ(P) GRP(D) TYPE(T)", 5, {"P", "D", "T", ""}},
  };
  for (const auto& c : cases) {
    char project[33], group[33], type[11], part[11];
    for (char* b : {project, group}) std::memset(b, '#', 33);
    for (char* b : {type, part}) std::memset(b, '#', 11);
    EXPECT_EQ(ParseOS6PartSpec("MYSRV", c.text, project, group, type, part), c.result) << c.text;
    const char* got[] = {project, group, type, part};
    for (int i = 0; i < 4; ++i) EXPECT_STREQ(got[i], c.fields[i]) << c.text << " field " << i;
    // The buffers are zero-filled to their ends.
    EXPECT_EQ(project[32], '\0');
    EXPECT_EQ(part[10], '\0');
  }
  char b[33];
  EXPECT_EQ(ParseOS6PartSpec(nullptr, nullptr, b, b, b, b), 1);
  EXPECT_EQ(ParseOS6PartSpec(nullptr, "PRJ(P) GRP(D) TYPE(T) PART(P)", b, nullptr, b, b), 1);
}

TEST(StripBlanks, TrimsBothEndsInPlace) {
  const std::pair<const char*, const char*> cases[] = {
      {"  ALICE   ", "ALICE"}, {"ALICE", "ALICE"}, {"   ", ""}, {"", ""}, {" A B ", "A B"}};
  for (const auto& [in, out] : cases) {
    char text[16];
    std::strcpy(text, in);
    EXPECT_EQ(StripBlanks(text), text);
    EXPECT_STREQ(text, out) << '"' << in << '"';
  }
  EXPECT_EQ(StripBlanks(nullptr), nullptr);
}

}  // namespace
