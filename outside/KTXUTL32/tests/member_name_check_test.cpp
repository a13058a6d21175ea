#include <gtest/gtest.h>

#include <string>

#include "outside/KTXUTL32/ktxutl32.h"

namespace {

TEST(UtilVfyOS6NativeFileSpec, SplitsAValidMemberNameAndRefusesTheRest) {
  const struct {
    const char* text;
    int result;
    const char* library;
    const char* file;
    const char* member;
  } cases[] = {
      {"MYLIB/QRPGSRC(HELLO)", 0, "MYLIB", "QRPGSRC", "HELLO"},
      {"  *LIBL/QCLSRC(A1) ", 0, "*LIBL", "QCLSRC", "A1"},
      {"*CURLIB/F(M)", 0, "*CURLIB", "F", "M"},
      {"ABCDEFGHIJ/ABCDEFGHIJ(ABCDEFGHIJ)", 0, "ABCDEFGHIJ", "ABCDEFGHIJ", "ABCDEFGHIJ"},
      {"ABCDEFGHIJK/F(M)", 1, "", "", ""},
      {"*ALL/F(M)", 1, "", "", ""},
      {"L/*LIBL(M)", 1, "", "", ""},
      {"L/F(M", 1, "", "", ""},
      {"L/F()", 1, "", "", ""},
      {"/F(M)", 1, "", "", ""},
      {"L(M)/F", 1, "", "", ""},
      {"L/F(M)X", 1, "", "", ""},
      {"L/G/F(M)", 1, "", "", ""},
      {"L/F(M N)", 1, "", "", ""},
      {"", 1, "", "", ""},
  };
  for (const auto& c : cases) {
    char library[11] = "garbage";
    char file[11] = "garbage";
    char member[11] = "garbage";
    EXPECT_EQ(UtilVfyOS6NativeFileSpec("SRV", c.text, library, file, member, 1, 1), c.result)
        << c.text;
    if (c.result != 0) continue;
    EXPECT_STREQ(library, c.library) << c.text;
    EXPECT_STREQ(file, c.file) << c.text;
    EXPECT_STREQ(member, c.member) << c.text;
  }
}

TEST(UtilVfyOS6NativeFileSpec, NullPointersAreRefused) {
  char a[11], b[11], c[11];
  EXPECT_EQ(UtilVfyOS6NativeFileSpec(nullptr, nullptr, a, b, c, 1, 0), 1);
  EXPECT_EQ(UtilVfyOS6NativeFileSpec(nullptr, "L/F(M)", nullptr, b, c, 1, 0), 1);
}

}  // namespace
