#include <gtest/gtest.h>

#include "platform/ktxcvfyn/ktxcvfyn.h"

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
