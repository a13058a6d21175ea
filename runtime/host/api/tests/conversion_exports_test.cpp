#include "runtime/host/api/conversion_exports.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>
#include <string>

#include "platform/codepage/codepage_results.h"
#include "runtime/host/frame/message_text.h"
#include "runtime/host/translation/tests/translation_test_support.h"
#include "runtime/testing/error_log_file.h"

namespace {

using wvcc::testing::errorLogCount;

// This program's workstation is Japanese (code page 932, ASCII-compatible in its single-byte
// range), set before the translation manager takes it.
[[maybe_unused]] const bool kJapaneseWorkstation = setenv("MERL_ANSI_CODEPAGE", "932", 1) == 0;

using Export = int (*)(char*, int, U2);

struct FieldCase {
  const char* what;
  Export convert;
  std::string field;  // the whole buffer
  int length;
  U2 ccsid;
  int rc;
  std::string expected;  // the whole buffer afterwards
};

void runCases(const FieldCase* begin, const FieldCase* end) {
  for (const FieldCase* c = begin; c != end; ++c) {
    SCOPED_TRACE(c->what);
    std::string buffer = c->field;
    EXPECT_EQ(c->convert(buffer.data(), c->length, c->ccsid), c->rc);
    EXPECT_EQ(buffer, c->expected);
  }
}

const std::string kSixNulls(6, '\0');

std::string repeated(const std::string& part, int times) {
  std::string whole;
  for (int i = 0; i < times; ++i) whole += part;
  return whole;
}

TEST(ConversionExports, BlankPaddedFieldsFitAndPad) {
  const FieldCase cases[] = {
      {"three characters and a zero", WVCR_Convert_BPString_To_Ccsid,
       std::string("ABC\0xyzxyzx", 10), 10, 37, 0, "\xc1\xc2\xc3" + std::string(7, '\x40')},
      {"the field's length bounds the text", WVCR_Convert_BPString_To_Ccsid, "ABCDEF", 4, 37, 0,
       "\xc1\xc2\xc3\xc4"
       "EF"},
      {"back, padded with ASCII blanks", WVCR_Convert_BPString_From_Ccsid,
       std::string("\xc1\xc2\0\0\0", 5), 5, 37, 0, "AB   "},
      {"length 0", WVCR_Convert_BPString_To_Ccsid, "ABC", 0, 37, 0, "ABC"},
      {"empty text", WVCR_Convert_BPString_To_Ccsid, std::string("\0BC", 3), 3, 37, 0,
       std::string("\0BC", 3)},
      {"longer result loses trailing host blanks", WVCR_Convert_BPString_To_Ccsid, "\x82\xa0  ", 4,
       5026, 0, "\x0e\x44\x81\x0f"},
      {"longer result without blanks does not fit", WVCR_Convert_BPString_To_Ccsid,
       "\x82\xa0\x82\xa2", 4, 5026, 7, "\x82\xa0\x82\xa2"},
      {"blanks inside are kept when the result is not longer", WVCR_Convert_BPString_To_Ccsid,
       "A  B  ", 6, 37, 0, "\xc1\x40\x40\xc2\x40\x40"},
      {"a converted zero byte ends the copy", WVCR_Convert_BPString_To_Ccsid,
       std::string("AB\0\0\0\0", 6), 6, 13488, 0, kSixNulls},
      {"a converted zero byte far into a long text ends the copy", WVCR_Convert_BPString_To_Ccsid,
       repeated("\x82\xa0", 9000) + std::string("A\0zzzzzzzz", 10), 18010, 13488, 0,
       repeated("\x30\x42", 9000) + std::string(10, '\0')},
      {"the workstation's own CCSID only pads", WVCR_Convert_BPString_To_Ccsid,
       std::string("AB\0z", 4), 4, 932, 0, "AB\x40\x40"},
      {"negative length", WVCR_Convert_BPString_To_Ccsid, "ABC", -1, 37, 3, "ABC"},
      {"unknown CCSID", WVCR_Convert_BPString_To_Ccsid, "ABC", 3, 12345, 18, "ABC"},
      {"unconvertible byte", WVCR_Convert_BPString_To_Ccsid, "A\x80", 2, 37, 18, "A\x80"},
  };
  runCases(std::begin(cases), std::end(cases));
}

TEST(ConversionExports, ZeroTerminatedStringsMustFitWithTheirZero) {
  const FieldCase cases[] = {
      {"fits", WVCR_Convert_String_To_Ccsid, std::string("ABC\0z", 5), 5, 37, 0,
       std::string("\xc1\xc2\xc3\0z", 5)},
      {"back", WVCR_Convert_String_From_Ccsid, std::string("\xc1\xc2\0", 3), 3, 37, 0,
       std::string("AB\0", 3)},
      {"no zero within the buffer", WVCR_Convert_String_From_Ccsid, "\xc1\xc2\xc3", 3, 37, 7,
       "\xc1\xc2\xc3"},
      {"result and zero just fit", WVCR_Convert_String_To_Ccsid, std::string("\x82\xa0\0zz", 5), 5,
       5026, 0, std::string("\x0e\x44\x81\x0f\0", 5)},
      {"result and zero do not fit", WVCR_Convert_String_To_Ccsid, std::string("\x82\xa0\0z", 4), 4,
       5026, 7, std::string("\x82\xa0\0z", 4)},
      {"empty string", WVCR_Convert_String_To_Ccsid, std::string("\0z", 2), 2, 37, 0,
       std::string("\0z", 2)},
      {"empty buffer", WVCR_Convert_String_To_Ccsid, "", 0, 37, 7, ""},
      {"the workstation's own CCSID", WVCR_Convert_String_To_Ccsid, std::string("AB\0z", 4), 4, 932,
       0, std::string("AB\0z", 4)},
      {"a converted zero byte ends the string, the bytes behind stay", WVCR_Convert_String_To_Ccsid,
       std::string("AB\0zzzz", 7), 7, 13488, 0, std::string("\0B\0zzzz", 7)},
      {"negative size", WVCR_Convert_String_To_Ccsid, std::string("A\0", 2), -5, 37, 3,
       std::string("A\0", 2)},
  };
  runCases(std::begin(cases), std::end(cases));
}

TEST(ConversionExports, PureDoubleByteText) {
  const FieldCase cases[] = {
      {"to the host without shift bytes", WVCR_Ascii_Pure_DBCS_To_Ebcdic_Ccsid, "\x82\xa0\x82\xa2",
       4, 5026, 0, "\x44\x81\x44\x82"},
      {"and back", WVCR_Ascii_Pure_DBCS_From_Ebcdic_Ccsid, "\x44\x81\x44\x82", 4, 5026, 0,
       "\x82\xa0\x82\xa2"},
      {"empty", WVCR_Ascii_Pure_DBCS_To_Ebcdic_Ccsid, "", 0, 5026, 0, ""},
      {"single-byte text gains no shift bytes", WVCR_Ascii_Pure_DBCS_To_Ebcdic_Ccsid, "AB", 2, 5026,
       11, "AB"},
      {"shift bytes survive a single-byte host page", WVCR_Ascii_Pure_DBCS_From_Ebcdic_Ccsid,
       "\xc1\xc2", 2, 37, 11, "\xc1\xc2"},
      {"half a character", WVCR_Ascii_Pure_DBCS_From_Ebcdic_Ccsid, "\x44", 1, 5026, 18, "\x44"},
  };
  runCases(std::begin(cases), std::end(cases));
  EXPECT_EQ(errorLogCount(wvcc::messageText(118)), 1);
  EXPECT_EQ(errorLogCount(wvcc::messageText(119)), 1);
}

TEST(ConversionExports, UnsupportedPairGivesEight) {
  wvcc::testing::ForcedResult unsupported("GWQCCPXL", CODEPAGE_PAIR_NOT_SUPPORTED);
  char text[] = "ABC";
  EXPECT_EQ(WVCR_Convert_String_To_Ccsid(text, 4, 37), 8);
  EXPECT_STREQ(text, "ABC");
  EXPECT_EQ(errorLogCount("The conversion from code page 932 to 37 is not supported."), 1);
}

TEST(ConversionExports, NullPointersGiveThreeAndAreLogged) {
  const int before = errorLogCount("IInvalidParameter");
  EXPECT_EQ(WVCR_Convert_BPString_To_Ccsid(nullptr, 3, 37), 3);
  EXPECT_EQ(WVCR_Convert_String_From_Ccsid(nullptr, 3, 37), 3);
  EXPECT_EQ(WVCR_Ascii_Pure_DBCS_To_Ebcdic_Ccsid(nullptr, 2, 5026), 3);
  EXPECT_EQ(WVCR_Get_Workstation_Ccsid(nullptr), 3);
  EXPECT_EQ(WVCR_To_Packed_Ascii(nullptr, 2), 3);
  EXPECT_EQ(errorLogCount("IInvalidParameter"), before + 5);
  EXPECT_EQ(WVCR_Swap_Float4_Bytes(nullptr, nullptr), 3);
  EXPECT_EQ(WVCR_Log_Error_Message(nullptr), 3);
}

TEST(ConversionExports, WorkstationCcsid) {
  U2 ccsid = 0;
  EXPECT_EQ(WVCR_Get_Workstation_Ccsid(&ccsid), 0);
  EXPECT_EQ(ccsid, 932);
}

TEST(ConversionExports, DecimalFieldsAndTheirCodes) {
  using Decimal = int (*)(unsigned char*, int);
  struct Case {
    Decimal convert;
    std::string field;
    int length;
    int rc;
    std::string expected;
  };
  const Case cases[] = {
      {WVCR_To_Zoned_Ascii, "\xf1\xf2\xd3", 3, 0, "\x31\x32\x73"},
      {WVCR_To_Zoned_Ebcdic, "\x31\x32\x73", 3, 0, "\xf1\xf2\xd3"},
      {WVCR_To_Zoned_Ascii, "\xf1\xf2\x53", 3, 9, "\x31\x32\x53"},
      {WVCR_To_Packed_Ascii, "\x12\x3f", 2, 0, "\x12\x3c"},
      {WVCR_To_Packed_Ascii, "\x12\x3c", 2, 9, "\x12\x3c"},
      {WVCR_To_Packed_Ebcdic, "\x12\x3c", 2, 0, "\x12\x3f"},
      {WVCR_To_Packed_Ebcdic, "\x12\x3f", 2, 9, "\x12\x3f"},
      {WVCR_To_Zoned_Ebcdic, "\x53", 0, 0, "\x53"},
      {WVCR_To_Packed_Ascii, "\x53", -4, 0, "\x53"},
  };
  for (const Case& c : cases) {
    std::string field = c.field;
    EXPECT_EQ(c.convert(reinterpret_cast<unsigned char*>(field.data()), c.length), c.rc) << c.field;
    EXPECT_EQ(field, c.expected);
  }
}

TEST(ConversionExports, Swaps) {
  EXPECT_EQ(WVCR_Swap_S2_Bytes(0x0080), -32768);
  EXPECT_EQ(WVCR_Swap_U2_Bytes(0x0080), 0x8000);
  EXPECT_EQ(WVCR_Swap_S4_Bytes(0x01020304), 0x04030201);
  EXPECT_EQ(static_cast<U4>(WVCR_Swap_U4_Bytes(0x000000F0u)), 0xF0000000u);
  const double value = 1.5;
  unsigned char swapped[8];
  EXPECT_EQ(WVCR_Swap_Float8_Bytes(&value, swapped), 0);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(swapped), 8),
            std::string("\x3f\xf8\0\0\0\0\0\0", 8));
  const float single = 1.5f;
  EXPECT_EQ(WVCR_Swap_Float4_Bytes(&single, swapped), 0);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(swapped), 4), std::string("\x3f\xc0\0\0", 4));
}

TEST(ConversionExports, LogErrorMessageWritesOneLineEvenWhenEmpty) {
  const auto before = wvcc::testing::errorLogLines().size();
  char text[] = "caller's own line";
  EXPECT_EQ(WVCR_Log_Error_Message(text), 0);
  char empty[] = "";
  EXPECT_EQ(WVCR_Log_Error_Message(empty), 0);
  const auto lines = wvcc::testing::errorLogLines();
  ASSERT_GE(lines.size(), before + 2);
  EXPECT_NE(lines[lines.size() - 2].find("caller's own line"), std::string::npos);
  EXPECT_EQ(lines.back().back(), ' ') << "an empty text after the time stamp: " << lines.back();
}

}  // namespace
