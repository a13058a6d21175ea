#include "runtime/host/central/signon_ebcdic.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace {

// The sign-on table as the host's documentation of this session gives it: row = high digit of
// the workstation byte, column = low digit.
constexpr const char* kTableRows[16] = {
    "00 01 02 03 37 2d 2e 2f 16 05 15 0b 0c 0d 0e 0f",
    "10 11 12 13 3c 3d 32 26 18 19 3f 27 22 1d 35 1f",
    "40 5a 7f 7b 5b 6c 50 7d 4d 5d 5c 4e 6b 60 4b 61",
    "f0 f1 f2 f3 f4 f5 f6 f7 f8 f9 7a 5e 4c 7e 6e 6f",
    "7c c1 c2 c3 c4 c5 c6 c7 c8 c9 d1 d2 d3 d4 d5 d6",
    "d7 d8 d9 e2 e3 e4 e5 e6 e7 e8 e9 ad e0 bd 5f 6d",
    "79 81 82 83 84 85 86 87 88 89 91 92 93 94 95 96",
    "97 98 99 a2 a3 a4 a5 a6 a7 a8 a9 c0 4f d0 a1 07",
    "43 20 21 1c 23 eb 24 9b 71 28 38 49 90 ba ec df",
    "45 29 2a 9d 72 2b 8a 9a 67 56 64 4a 53 68 59 46",
    "ea da 2c de 8b 55 41 fe 58 51 52 48 69 db 8e 8d",
    "73 74 75 fa 15 b0 b1 b3 b4 b5 6a b7 b8 b9 cc bc",
    "ab 3e 3b 0a bf 8f 3a 14 a0 17 cb ca 1a 1b 9c 04",
    "34 ef 1e 06 08 09 77 70 be bb ac 54 63 65 66 62",
    "30 42 47 57 ee 33 b6 e1 cd ed 36 44 ce cf 31 aa",
    "fc 9e ae 8c dd dc 39 fb 80 af fd 78 76 b2 9f ff",
};

std::string hexOf(const std::array<unsigned char, 10>& field) {
  std::ostringstream out;
  for (std::size_t i = 0; i < field.size(); ++i) {
    char digits[4];
    std::snprintf(digits, sizeof digits, "%s%02x", i ? " " : "", field[i]);
    out << digits;
  }
  return out.str();
}

TEST(SignonEbcdic, EveryByteAsTheFixedTableGivesIt) {
  for (unsigned row = 0; row < 16; ++row) {
    std::istringstream in(kTableRows[row]);
    for (unsigned column = 0; column < 16; ++column) {
      unsigned expected = 0;
      ASSERT_TRUE(in >> std::hex >> expected);
      const unsigned byte = row * 16 + column;
      EXPECT_EQ(wvcc::signonEbcdicByte(static_cast<unsigned char>(byte)), expected)
          << "byte 0x" << std::hex << byte;
    }
  }
  // Not a standard code page: two workstation bytes give the same host byte.
  EXPECT_EQ(wvcc::signonEbcdicByte(0x0A), 0x15);
  EXPECT_EQ(wvcc::signonEbcdicByte(0xB4), 0x15);
}

TEST(SignonEbcdic, FieldsAreUpperCasedPaddedAndCut) {
  const struct {
    std::string value;
    const char* field;
  } cases[] = {
      {"ab#1", "c1 c2 7b f1 40 40 40 40 40 40"},
      {"AB#1", "c1 c2 7b f1 40 40 40 40 40 40"},
      {"", "40 40 40 40 40 40 40 40 40 40"},
      {"abcdefghijKLM", "c1 c2 c3 c4 c5 c6 c7 c8 c9 d1"},  // cut to 10
      {"z9$@_ ", "e9 f9 5b 7c 6d 40 40 40 40 40"},
      // Only a to z are upper-cased; other bytes go through the table as they are.
      {"\xe4q", "ee d8 40 40 40 40 40 40 40 40"},
      {std::string("a\0b", 3), "c1 00 c2 40 40 40 40 40 40 40"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(hexOf(wvcc::signonEbcdicField(c.value)), c.field) << c.value;
}

}  // namespace
