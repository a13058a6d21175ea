// Digit text to integers and back, and the byte swaps of fields in place.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "request/ktxcreq.h"

namespace {

TEST(NumericFields, DigitsToIntegers) {
  struct Case {
    std::string digits;
    uint32_t count;
    uint16_t u16;
    uint32_t u32;
  };
  const Case cases[] = {
      {"65537", 5, 1, 65537},  // 16 bits wrap
      {"1234", 2, 12, 12},     // only the first count bytes
      {"", 0, 0, 0},           //
      {"4294967295", 10, 65535, 4294967295u},
      {"1:", 2, 20, 20},  // not validated: ':' counts as ten
  };
  for (const Case& c : cases) {
    EXPECT_EQ(digitsToU16(c.digits.data(), c.count), c.u16) << c.digits;
    EXPECT_EQ(digitsToU32(c.digits.data(), c.count), c.u32) << c.digits;
  }
}

TEST(NumericFields, IntegersToDigitFields) {
  struct Case {
    uint32_t value;
    int32_t width;
    std::string field;  // before: blanks, and '#' as guards on both sides of the field
  };
  const Case cases[] = {
      {7, 3, "#  7#"},        {1234, 3, "#234#"},           {0, 6, "#     0#"},
      {65535, 6, "# 65535#"}, {4294967295u, 6, "#967295#"}, {0, 0, "##"},
      {5, -1, "##"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    const std::size_t size = c.width > 0 ? static_cast<std::size_t>(c.width) : 0;
    std::string field = "#" + std::string(size, ' ') + "#";
    u32ToDigits(c.value, field.data() + 1, c.width);
    EXPECT_EQ(field, c.field);
    if (c.value <= 0xFFFF) {
      field = "#" + std::string(size, ' ') + "#";
      u16ToDigits(static_cast<uint16_t>(c.value), field.data() + 1, c.width);
      EXPECT_EQ(field, c.field);
    }
  }
  // Positions left of the number keep what they held.
  char field[] = "abcdef";
  u16ToDigits(42, field, 6);
  EXPECT_STREQ(field, "abcd42");
}

TEST(NumericFields, SwapsReverseFieldsInPlace) {
  unsigned char four[] = {1, 2, 3, 4};
  swapBytes4(four);
  EXPECT_EQ(std::memcmp(four, "\4\3\2\1", 4), 0);
  swapBytes4(four);
  EXPECT_EQ(std::memcmp(four, "\1\2\3\4", 4), 0);
  unsigned char two[] = {1, 2};
  swapBytes2(two);
  EXPECT_EQ(std::memcmp(two, "\2\1", 2), 0);

  uint16_t u2 = 0x1234;
  swapU2InPlace(&u2);
  EXPECT_EQ(u2, 0x3412);
  uint32_t u4 = 0x12345678;
  swapU4InPlace(&u4);
  EXPECT_EQ(u4, 0x78563412u);
  swapU4InPlace(&u4);
  EXPECT_EQ(u4, 0x12345678u);
}

}  // namespace
