// The conversion libraries GWQCCPXL and HLKNL (with HLKSV), loaded by name as the run-time
// loads them, and their result codes.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/load_by_name.h"
#include "platform/base/merl_home.h"
#include "platform/codepage/codepage_results.h"
#include "outside/gwqccpxl/gwqccpxl.h"
#include "outside/hlknl/hlknl.h"
#include "platform/testing/holds_in_order.h"

namespace {

std::string connectivity(const char* file) {
  return (merl::programDir() / "connectivity" / file).string();
}

struct Outcome {
  int code;
  uint32_t sourceUsed, targetUsed, length;
  std::string text;
  std::string errText;  // HLKNL only
};

// One conversion through either library; `size` is the target's room, `length` the source's.
class Libraries : public ::testing::Test {
 protected:
  Outcome viaFallback(uint32_t from, uint32_t to, const std::string& source, uint32_t size) {
    auto convert = xl_.function<decltype(&GWQCXL_Convert)>("GWQCXL_Convert");
    Outcome o{};
    std::string target(size, '\0');
    o.code = convert(from, to, reinterpret_cast<const unsigned char*>(source.data()),
                     reinterpret_cast<unsigned char*>(target.data()),
                     static_cast<uint32_t>(source.size()), size, &o.sourceUsed, &o.targetUsed,
                     &o.length);
    if (o.code == 0) o.text = target.substr(0, o.length);
    return o;
  }

  Outcome viaConnectivity(uint32_t from, uint32_t to, const std::string& source, uint32_t size) {
    auto convert = nl_.function<decltype(&hlkNL_ConvertCodePages)>("hlkNL_ConvertCodePages");
    auto create = sv_.function<decltype(&hlkSV_CreateErrHandle)>("hlkSV_CreateErrHandle");
    auto text = sv_.function<decltype(&hlkSV_GetErrText)>("hlkSV_GetErrText");
    auto remove = sv_.function<decltype(&hlkSV_DeleteErrHandle)>("hlkSV_DeleteErrHandle");
    HLK_ERR_HANDLE handle = nullptr;
    EXPECT_EQ(create(&handle), 0);
    Outcome o{};
    std::string target(size, '\0');
    o.code = convert(from, to, static_cast<uint32_t>(source.size()), size,
                     reinterpret_cast<const unsigned char*>(source.data()),
                     reinterpret_cast<unsigned char*>(target.data()), &o.sourceUsed, &o.targetUsed,
                     &o.length, handle);
    if (o.code == 0) o.text = target.substr(0, o.length);
    char buffer[250];
    uint32_t length = 0;
    if (text(handle, buffer, sizeof buffer, &length) == 0) o.errText.assign(buffer, length);
    remove(handle);
    return o;
  }

  merl::LoadedLibrary xl_{"GWQCCPXL"};
  merl::LoadedLibrary nl_{connectivity("libHLKNL.so")};
  merl::LoadedLibrary sv_{connectivity("libHLKSV.so")};
};

TEST_F(Libraries, LoadByNameWithTheirEntryPoints) {
  ASSERT_TRUE(xl_.loaded()) << xl_.error();
  ASSERT_TRUE(nl_.loaded()) << nl_.error();
  ASSERT_TRUE(sv_.loaded()) << sv_.error();
  // The connectivity product is found only through its own directory.
  EXPECT_FALSE(std::filesystem::exists(merl::programDir() / "libHLKNL.so"));
}

TEST_F(Libraries, ResultCodes) {
  struct Case {
    const char* what;
    uint32_t from, to;
    std::string source;
    uint32_t size;
    int code;
    uint32_t sourceUsed, targetUsed;
    std::string text;                  // on success
    std::vector<std::string> errText;  // on failure: HLKNL's message id, then inserts
  };
  const Case cases[] = {
      {"table pair", 1252, 37, "AB1", 7, CODEPAGE_OK, 3, 3, "\xc1\xc2\xf1", {}},
      {"iconv pair", 932, 930, "\x82\xa0", 5, CODEPAGE_OK, 2, 4, "\x0e\x44\x81\x0f", {}},
      {"same page", 37, 37, "\xc1", 1, CODEPAGE_OK, 1, 1, "\xc1", {}},
      {"empty", 1252, 37, "", 0, CODEPAGE_OK, 0, 0, "", {}},
      {"undefined byte",
       1252,
       37,
       "A\x81"
       "B",
       9,
       CODEPAGE_INVALID_INPUT,
       1,
       1,
       "",
       {"HLKNL0006", "1252", "37", "1"}},
      {"no target character",
       37,
       437,
       "\xc1\x9f",
       9,
       CODEPAGE_INVALID_INPUT,
       1,
       1,
       "",
       {"HLKNL0006"}},
      {"cut double byte", 932, 930, "A\x82", 9, CODEPAGE_INVALID_INPUT, 1, 1, "", {"HLKNL0006"}},
      {"table target small",
       1252,
       37,
       "ABC",
       2,
       CODEPAGE_TARGET_TOO_SMALL,
       2,
       2,
       "",
       {"HLKNL0014"}},
      {"shift-in does not fit",
       932,
       930,
       "\x82\xa0",
       3,
       CODEPAGE_TARGET_TOO_SMALL,
       2,
       3,
       "",
       {"HLKNL0014"}},
      {"unknown page",
       1252,
       12345,
       "A",
       9,
       CODEPAGE_PAIR_NOT_SUPPORTED,
       0,
       0,
       "",
       {"HLKNL0101", "1252", "12345"}},
      {"unknown same page",
       12345,
       12345,
       "A",
       9,
       CODEPAGE_PAIR_NOT_SUPPORTED,
       0,
       0,
       "",
       {"HLKNL0101"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (bool hlk : {false, true}) {
      Outcome o = hlk ? viaConnectivity(c.from, c.to, c.source, c.size)
                      : viaFallback(c.from, c.to, c.source, c.size);
      EXPECT_EQ(o.code, c.code) << (hlk ? "HLKNL" : "GWQCCPXL");
      EXPECT_EQ(o.sourceUsed, c.sourceUsed);
      EXPECT_EQ(o.targetUsed, c.targetUsed);
      EXPECT_EQ(o.text, c.text);
      if (hlk) {
        if (!c.errText.empty()) {
          EXPECT_EQ(o.errText.rfind(c.errText.front(), 0), 0u) << o.errText;
          EXPECT_TRUE(merl::testing::holdsInOrder(o.errText, c.errText)) << o.errText;
        } else {
          EXPECT_EQ(o.errText, "");
        }
      }
    }
  }
}

TEST_F(Libraries, MissingPointersAreRejected) {
  auto xlConvert = xl_.function<decltype(&GWQCXL_Convert)>("GWQCXL_Convert");
  auto nlConvert = nl_.function<decltype(&hlkNL_ConvertCodePages)>("hlkNL_ConvertCodePages");
  unsigned char target[4];
  uint32_t a = 0, b = 0, n = 0;
  const unsigned char source[] = "A";
  EXPECT_EQ(xlConvert(1252, 37, source, target, 1, 4, &a, &b, nullptr), CODEPAGE_REQUEST_REJECTED);
  EXPECT_EQ(xlConvert(1252, 37, nullptr, target, 1, 4, &a, &b, &n), CODEPAGE_REQUEST_REJECTED);
  EXPECT_EQ(nlConvert(1252, 37, 1, 4, source, nullptr, &a, &b, &n, nullptr),
            CODEPAGE_REQUEST_REJECTED);
  auto xlPage = xl_.function<decltype(&GWQCXL_Ccsid_To_CodePage)>("GWQCXL_Ccsid_To_CodePage");
  EXPECT_EQ(xlPage(37, nullptr), CODEPAGE_REQUEST_REJECTED);
  // No target at all is fine when there is no room either: the text does not fit.
  const unsigned char doubleByte[] = "\x82\xa0";
  EXPECT_EQ(xlConvert(932, 930, doubleByte, nullptr, 2, 0, &a, &b, &n), CODEPAGE_TARGET_TOO_SMALL);
  EXPECT_EQ(xlConvert(1252, 37, source, nullptr, 1, 0, &a, &b, &n), CODEPAGE_TARGET_TOO_SMALL);
}

// A text converted over itself: the same bytes as a conversion into another buffer, or, where
// that cannot be had without a chance of failure, the text as it was. The long texts span
// several of the blocks the library works in.
TEST_F(Libraries, TextsConvertOverThemselvesOrStayAsTheyWere) {
  auto overItself =
      xl_.function<decltype(&GWQCXL_Convert_Over_Itself)>("GWQCXL_Convert_Over_Itself");
  auto force = xl_.function<decltype(&merl_test_force_convert_result)>(
      "merl_test_force_convert_result");
  ASSERT_NE(overItself, nullptr);
  std::string longText;
  for (int i = 0; i < 3000; ++i) longText += "Line " + std::to_string(i) + ": a-z, A-Z; \xe9\n";
  struct Case {
    const char* what;
    uint32_t from, to;
    std::string text;
    int code;
    bool forced;
  };
  const Case cases[] = {
      {"a long text to the host", 1252, 37, longText, CODEPAGE_OK, false},
      {"a short text back", 37, 1252, "\xc1\xc2\x40\x81", CODEPAGE_OK, false},
      {"a byte without conversion at the end of a long text", 1252, 37, longText + "\x81",
       CODEPAGE_INVALID_INPUT, false},
      {"a byte without conversion in a short text", 1252, 37, "AB\x81" "C", CODEPAGE_INVALID_INPUT,
       false},
      {"one code page", 1252, 1252, "AB\x81", CODEPAGE_OK, false},
      {"a mixed host code page", 932, 930, "AB", CODEPAGE_NO_TABLE, false},
      {"an unknown code page", 1252, 12345, "AB", CODEPAGE_NO_TABLE, false},
      {"a forced failure", 1252, 37, "AB", CODEPAGE_NO_TABLE, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string text = c.text;
    const Outcome elsewhere = viaFallback(c.from, c.to, c.text, static_cast<uint32_t>(c.text.size()));
    if (c.forced) force(CODEPAGE_INVALID_INPUT);
    EXPECT_EQ(overItself(c.from, c.to, reinterpret_cast<unsigned char*>(text.data()),
                         static_cast<uint32_t>(text.size())),
              c.code);
    force(0);
    EXPECT_EQ(text, c.code == CODEPAGE_OK ? elsewhere.text : c.text);
  }
}

TEST_F(Libraries, CcsidsToCodePages) {
  auto xlPage = xl_.function<decltype(&GWQCXL_Ccsid_To_CodePage)>("GWQCXL_Ccsid_To_CodePage");
  auto nlPage = nl_.function<decltype(&hlkNL_CCSIDToCodePage)>("hlkNL_CCSIDToCodePage");
  const std::pair<uint32_t, std::optional<uint32_t>> cases[] = {
      {37, 37}, {1252, 1252}, {5026, 930}, {5035, 939}, {13488, 1200}, {12345, std::nullopt}};
  for (auto [ccsid, page] : cases) {
    uint32_t xl = 0, nl = 0;
    EXPECT_EQ(xlPage(ccsid, &xl) == 0, page.has_value()) << ccsid;
    EXPECT_EQ(nlPage(ccsid, &nl, nullptr) == 0, page.has_value()) << ccsid;
    if (page) {
      EXPECT_EQ(xl, *page);
      EXPECT_EQ(nl, *page);
    }
  }
}

TEST_F(Libraries, ErrorTextIsCutToTheBufferButReportsItsLength) {
  auto create = sv_.function<decltype(&hlkSV_CreateErrHandle)>("hlkSV_CreateErrHandle");
  auto text = sv_.function<decltype(&hlkSV_GetErrText)>("hlkSV_GetErrText");
  auto remove = sv_.function<decltype(&hlkSV_DeleteErrHandle)>("hlkSV_DeleteErrHandle");
  auto page = nl_.function<decltype(&hlkNL_CCSIDToCodePage)>("hlkNL_CCSIDToCodePage");
  HLK_ERR_HANDLE handle = nullptr;
  ASSERT_EQ(create(&handle), 0);
  char buffer[10] = {};
  uint32_t length = 0;
  EXPECT_NE(text(handle, buffer, sizeof buffer, &length), 0) << "no text yet";
  uint32_t codePage = 0;
  EXPECT_NE(page(99999, &codePage, handle), 0);
  char whole[200] = {};
  uint32_t wholeLength = 0;
  ASSERT_EQ(text(handle, whole, sizeof whole, &wholeLength), 0);
  const std::string expected(whole, wholeLength);
  EXPECT_TRUE(merl::testing::holdsInOrder(expected, {"HLKNL0202", "99999"})) << expected;
  ASSERT_EQ(text(handle, buffer, 5, &length), 0);
  EXPECT_EQ(length, expected.size());
  EXPECT_EQ(std::string(buffer, 5), expected.substr(0, 5));
  EXPECT_EQ(buffer[5], '\0') << "nothing written past the size given";
  remove(handle);
}

TEST_F(Libraries, ConvertersHonourShiftHandling) {
  auto create = nl_.function<decltype(&hlkNL_CreateConverter)>("hlkNL_CreateConverter");
  auto convert = nl_.function<decltype(&hlkNL_Convert)>("hlkNL_Convert");
  auto remove = nl_.function<decltype(&hlkNL_DeleteConverter)>("hlkNL_DeleteConverter");
  struct Case {
    const char* what;
    uint32_t from, to;
    int shifts;
    std::string source;
    uint32_t room;
    int code;
    std::string text;  // the bytes written: all on success, those before the failure otherwise
    uint32_t errors, firstError;
  };
  const Case cases[] = {
      {"consumed towards the workstation", 930, 932, 1, "\xC1\x0E\x44\x81\x0F\xC2", 9, CODEPAGE_OK,
       "A\x82\xa0"
       "B",
       0, 0},
      {"supplied towards the host", 932, 930, 1,
       "A\x82\xa0"
       "B",
       9, CODEPAGE_OK, "\xC1\x0E\x44\x81\x0F\xC2", 0, 0},
      {"off: a shift-out in the source", 930, 932, 0, "\xC1\x0E\x44\x81\x0F", 9,
       CODEPAGE_INVALID_INPUT, "A", 1, 1},
      {"off: a character that needs one", 932, 930, 0, "AB\x82\xa0", 9, CODEPAGE_INVALID_INPUT,
       "\xC1\xC2", 1, 2},
      {"off: single-byte host text", 932, 930, 0, "AB", 9, CODEPAGE_OK, "\xC1\xC2", 0, 0},
      {"single-byte pages convert alike", 37, 1252, 0, "\xC1\x0E", 9, CODEPAGE_OK, "A\x0E", 0, 0},
      {"a byte without conversion", 1252, 37, 1, "A\x81", 9, CODEPAGE_INVALID_INPUT, "\xC1", 1, 1},
      {"no room", 1252, 37, 1, "ABC", 2, CODEPAGE_TARGET_TOO_SMALL, "\xC1\xC2", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HLKNL_CONVERTER converter = nullptr;
    ASSERT_EQ(create(c.from, c.to, &converter, nullptr, c.shifts, 0, nullptr), 0);
    std::string target(c.room, '\0');
    uint32_t errors = 9, firstError = 9, length = 99;
    EXPECT_EQ(convert(converter, static_cast<uint32_t>(c.source.size()), c.room,
                      reinterpret_cast<const unsigned char*>(c.source.data()),
                      reinterpret_cast<unsigned char*>(target.data()), &errors, &firstError,
                      &length, nullptr),
              c.code);
    EXPECT_EQ(target.substr(0, length), c.text);
    EXPECT_EQ(errors, c.errors);
    EXPECT_EQ(firstError, c.firstError);
    EXPECT_EQ(remove(converter, nullptr), 0);
  }
}

TEST_F(Libraries, ConverterPadsTheRoomAfterTheText) {
  auto create = nl_.function<decltype(&hlkNL_CreateConverter)>("hlkNL_CreateConverter");
  auto convert = nl_.function<decltype(&hlkNL_Convert)>("hlkNL_Convert");
  auto remove = nl_.function<decltype(&hlkNL_DeleteConverter)>("hlkNL_DeleteConverter");
  HLKNL_CONVERTER converter = nullptr;
  const unsigned char pad[] = {'-', '='};
  ASSERT_EQ(create(37, 1252, &converter, nullptr, 0, 2, pad), 0);
  unsigned char target[6] = {'x', 'x', 'x', 'x', 'x', 'x'};
  const unsigned char source[] = {0xC1};
  uint32_t errors = 0, firstError = 0, length = 0;
  ASSERT_EQ(convert(converter, 1, 6, source, target, &errors, &firstError, &length, nullptr), 0);
  EXPECT_EQ(length, 1u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(target), 6), "A-=-=x") << "whole pads only";
  remove(converter, nullptr);
}

TEST_F(Libraries, ConverterOfAnUnknownPairIsRefused) {
  auto create = nl_.function<decltype(&hlkNL_CreateConverter)>("hlkNL_CreateConverter");
  auto convert = nl_.function<decltype(&hlkNL_Convert)>("hlkNL_Convert");
  auto remove = nl_.function<decltype(&hlkNL_DeleteConverter)>("hlkNL_DeleteConverter");
  HLKNL_CONVERTER converter = reinterpret_cast<HLKNL_CONVERTER>(&converter);
  EXPECT_EQ(create(1252, 12345, &converter, nullptr, 1, 0, nullptr), CODEPAGE_PAIR_NOT_SUPPORTED);
  EXPECT_EQ(converter, nullptr);
  uint32_t a = 0, b = 0, n = 0;
  unsigned char target[1];
  EXPECT_EQ(convert(nullptr, 0, 1, target, target, &a, &b, &n, nullptr), CODEPAGE_REQUEST_REJECTED);
  EXPECT_EQ(remove(nullptr, nullptr), CODEPAGE_REQUEST_REJECTED);
}

TEST_F(Libraries, CurrentCodePageIsTheWorkstationCodePage) {
  auto current = nl_.function<decltype(&hlkNL_GetCodePage)>("hlkNL_GetCodePage");
  uint32_t page = 0;
  setenv("MERL_ANSI_CODEPAGE", "850", 1);
  EXPECT_EQ(current(&page, nullptr), 0);
  unsetenv("MERL_ANSI_CODEPAGE");
  EXPECT_EQ(page, 850u);
}

}  // namespace
