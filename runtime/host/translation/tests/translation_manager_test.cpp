#include "runtime/host/translation/translation_manager.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/codepage/codepage_results.h"
#include "runtime/host/frame/ddm_global.h"
#include "runtime/host/frame/wvcc_exceptions.h"
#include "runtime/host/translation/tests/translation_test_support.h"
#include "runtime/testing/error_log_file.h"

namespace {

using wvcc::testing::connectivityNames;
using wvcc::testing::errorLogCount;
using wvcc::testing::fallbackNames;
using wvcc::testing::ForcedResult;
using wvcc::testing::iconvConvert;
using wvcc::testing::ScopedEnv;

// Runs `body` and returns the exception it throws.
template <class E, class Body>
E thrownBy(Body body) {
  try {
    body();
  } catch (const E& e) {
    return e;
  }
  ADD_FAILURE() << "nothing thrown";
  return E("", 0);
}

class TranslationManagerTest : public ::testing::Test {
 protected:
  ScopedEnv codePage_{"MERL_ANSI_CODEPAGE", nullptr};
};

TEST_F(TranslationManagerTest, SingletonIsCreatedOnceWithTheOwnLibrary) {
  TranslationManager* manager = DdmGlobal::translationManager();
  ASSERT_NE(manager, nullptr);
  EXPECT_EQ(DdmGlobal::translationManager(), manager);
  EXPECT_FALSE(manager->usesConnectivityLibrary()) << "the connectivity product is not installed";
  EXPECT_EQ(manager->workstationCcsid(), 1252);
}

// Every single byte, both ways, for the common host code pages, against iconv itself.
TEST_F(TranslationManagerTest, SingleByteConversionsMatchIconvForEveryByte) {
  struct Case {
    U2 ccsid;
    const char* iconvName;
  };
  const Case cases[] = {{37, "CP037"}, {500, "CP500"}, {273, "CP273"}, {1140, "CP1140"}};
  for (const ConversionLibraryNames& names : {fallbackNames(), connectivityNames()}) {
    TranslationManager manager(257, names);
    for (const Case& c : cases) {
      SCOPED_TRACE(c.iconvName);
      std::string convertible;
      for (int byte = 0; byte < 256; ++byte) {
        const std::string one(1, static_cast<char>(byte));
        for (bool toHost : {true, false}) {
          auto expected = toHost ? iconvConvert("CP1252", c.iconvName, one)
                                 : iconvConvert(c.iconvName, "CP1252", one);
          std::string text = one;
          if (expected) {
            toHost ? manager.toCcsid(text, c.ccsid) : manager.fromCcsid(text, c.ccsid);
            EXPECT_EQ(text, *expected) << "byte " << byte << (toHost ? " to host" : " from host");
          } else {
            EXPECT_THROW(toHost ? manager.toCcsid(text, c.ccsid) : manager.fromCcsid(text, c.ccsid),
                         DdmTranslationFailure)
                << "byte " << byte;
            EXPECT_EQ(text, one) << "a failed conversion leaves the text";
          }
        }
        if (iconvConvert("CP1252", c.iconvName, one)) convertible += one;
      }
      // The same bytes as one text, there and back.
      std::string text = convertible;
      manager.toCcsid(text, c.ccsid);
      EXPECT_EQ(text, *iconvConvert("CP1252", c.iconvName, convertible));
      manager.fromCcsid(text, c.ccsid);
      EXPECT_EQ(text, convertible);
    }
  }
}

TEST_F(TranslationManagerTest, PureDoubleByteTextGainsShiftBytesOnTheWayToTheHost) {
  ScopedEnv japanese("MERL_ANSI_CODEPAGE", "932");
  TranslationManager manager(257, fallbackNames());
  std::string text = "\x82\xa0\x82\xa2";
  manager.toCcsid(text, 5026);
  EXPECT_EQ(text, std::string("\x0e\x44\x81\x44\x82\x0f", 6));
  manager.fromCcsid(text, 5026);
  EXPECT_EQ(text, "\x82\xa0\x82\xa2");
}

TEST_F(TranslationManagerTest, WorkstationCodePageIsConfiguredAndAdjusted) {
  struct Case {
    const char* setting;
    U2 ccsid;
  };
  const Case cases[] = {{nullptr, 1252}, {"850", 850}, {"930", 5026}, {"939", 5035}};
  for (const Case& c : cases) {
    ScopedEnv env("MERL_ANSI_CODEPAGE", c.setting);
    for (const ConversionLibraryNames& names : {fallbackNames(), connectivityNames()})
      EXPECT_EQ(TranslationManager(257, names).workstationCcsid(), c.ccsid)
          << (c.setting ? c.setting : "unset");
  }
  EXPECT_EQ(TranslationManager::adjustCcsid(930), 5026);
  EXPECT_EQ(TranslationManager::adjustCcsid(939), 5035);
  EXPECT_EQ(TranslationManager::adjustCcsid(0x10025), 0x25) << "cut to 16 bits";
}

TEST_F(TranslationManagerTest, UnusableCodePageSettingFallsBackAndIsLogged) {
  ScopedEnv env("MERL_ANSI_CODEPAGE", "cp-nine");
  TranslationManager manager(257, connectivityNames());
  EXPECT_EQ(manager.workstationCcsid(), 1252);
  EXPECT_EQ(wvcc::testing::errorLogCountWith({"HLKNL0201"}), 1);
}

TEST_F(TranslationManagerTest, IdenticalCodePagesCallNoLibrary) {
  TranslationManager manager(257, fallbackNames());
  ForcedResult failing("GWQCCPXL", CODEPAGE_INVALID_INPUT);
  std::string text = "unchanged\x81";
  manager.translateCodepages(text, 37, 37);
  EXPECT_EQ(text, "unchanged\x81");
  EXPECT_THROW(manager.translateCodepages(text, 37, 500), DdmTranslationFailure);
}

TEST_F(TranslationManagerTest, WorkBufferGrowsToTwiceTheTextPlusOneAndStays) {
  TranslationManager manager(257, fallbackNames());
  std::thread([&] {
    EXPECT_EQ(TranslationManager::workBufferSize(), 0u);
    std::string small(10, 'a'), large(200, 'b');
    manager.toCcsid(small, 37);
    EXPECT_EQ(TranslationManager::workBufferSize(), 257u);
    manager.toCcsid(large, 37);
    EXPECT_EQ(TranslationManager::workBufferSize(), 401u);
    small.assign(10, 'a');
    manager.toCcsid(small, 37);
    EXPECT_EQ(TranslationManager::workBufferSize(), 401u);
  }).join();
}

TEST_F(TranslationManagerTest, CodePage500WithEastAsianPagesGoesThrough437) {
  TranslationManager manager(257, fallbackNames());
  std::string text = "\xc1\xc2\x81\x5a";
  manager.translateCodepages(text, 500, 932);
  EXPECT_EQ(text, *iconvConvert("CP500", "CP437", "\xc1\xc2\x81\x5a"));
  ForcedResult unsupported("GWQCCPXL", CODEPAGE_PAIR_NOT_SUPPORTED);
  auto e = thrownBy<DdmUnsupportedCcsid>([&] { manager.translateCodepages(text, 936, 500); });
  EXPECT_EQ(e.text(), "The conversion from code page 437 to 500 is not supported.");
}

// How each result of the conversion call is reported, with either library.
TEST_F(TranslationManagerTest, ConversionResultsBecomeTheirExceptions) {
  struct Case {
    int result;
    bool unsupported;  // DdmUnsupportedCcsid, else DdmTranslationFailure
    unsigned long id;
    unsigned long line;
    const char* text;  // for DdmUnsupportedCcsid, without the connectivity suffix
  };
  const Case cases[] = {
      {CODEPAGE_INVALID_INPUT, false, 200, 826, nullptr},
      {CODEPAGE_TARGET_TOO_SMALL, false, 200, 848, nullptr},
      {CODEPAGE_REQUEST_REJECTED, false, 202, 866, nullptr},
      {CODEPAGE_PAIR_NOT_SUPPORTED, true, 0, 893,
       "The conversion from code page 1252 to 37 is not supported."},
      {CODEPAGE_NO_TABLE, true, 0, 919,
       "Conversion table for converting from code page 1252 to 37 was not found."},
      {77, false, 200, 939, nullptr},
  };
  for (bool connectivity : {false, true}) {
    TranslationManager manager(257, connectivity ? connectivityNames() : fallbackNames());
    ASSERT_EQ(manager.usesConnectivityLibrary(), connectivity);
    const std::string library =
        connectivity ? connectivityNames().connectivity : std::string("GWQCCPXL");
    for (const Case& c : cases) {
      SCOPED_TRACE(std::to_string(c.result) + (connectivity ? " HLKNL" : " GWQCCPXL"));
      ForcedResult forced(library, c.result);
      std::string text = "Hello";
      IException e("", 0);
      try {
        manager.toCcsid(text, 37);
        ADD_FAILURE() << "no exception";
      } catch (const DdmUnsupportedCcsid& u) {
        EXPECT_TRUE(c.unsupported);
        e = u;
      } catch (const DdmTranslationFailure& f) {
        EXPECT_FALSE(c.unsupported);
        e = f;
      }
      EXPECT_EQ(text, "Hello");
      EXPECT_EQ(e.errorId(), c.id);
      ASSERT_EQ(e.locations().size(), 1u);
      EXPECT_EQ(e.locations()[0].fileName, "DDMXLATE");
      EXPECT_EQ(e.locations()[0].functionName,
                "TranslationManager::translateCodepages(IString&,ULONG,ULONG)");
      EXPECT_EQ(e.locations()[0].lineNumber, c.line);
      if (c.text) {
        std::string expected = c.text;
        if (connectivity)
          expected += c.result == CODEPAGE_PAIR_NOT_SUPPORTED ? " See HL 600 Message HLKNL0101."
                                                              : " See HL 600 Message HLKNL0103.";
        EXPECT_EQ(e.text(), expected);
      }
      if (c.id == 200) {
        EXPECT_NE(e.text().find("0 and 5"), std::string::npos) << e.text();
      }
      EXPECT_GE(errorLogCount(e.text()), 1) << "the text is logged before the throw";
    }
  }
}

TEST_F(TranslationManagerTest, RealFailuresOfTheLibraries) {
  // A byte that CP1252 does not define.
  TranslationManager own(257, fallbackNames());
  std::string text = "ab\x81";
  auto bad = thrownBy<DdmTranslationFailure>([&] { own.toCcsid(text, 37); });
  EXPECT_EQ(bad.errorId(), 200u);
  EXPECT_NE(bad.text().find("2 and 2"), std::string::npos) << bad.text();
  EXPECT_EQ(text, "ab\x81");

  // Euro signs take three bytes each in UTF-8: more than the work buffer of twice the text.
  std::thread([&] {
    std::string euros(200, '\x80');
    auto full = thrownBy<DdmTranslationFailure>([&] { own.toCcsid(euros, 1208); });
    EXPECT_EQ(full.errorId(), 200u);
    EXPECT_EQ(full.locations().at(0).lineNumber, 848u);
    EXPECT_EQ(euros, std::string(200, '\x80'));
  }).join();

  // A CCSID without a code page: GWQCCPXL fails the lookup, HLKNL's caller uses the number.
  auto unknown = thrownBy<DdmTranslationFailure>([&] { own.toCcsid(text, 12345); });
  EXPECT_EQ(unknown.errorId(), 200u);
  EXPECT_EQ(unknown.text(), "");
  EXPECT_EQ(unknown.locations().at(0).lineNumber, 407u);

  TranslationManager hlk(257, connectivityNames());
  auto unsupported = thrownBy<DdmUnsupportedCcsid>([&] { hlk.toCcsid(text, 12345); });
  EXPECT_EQ(unsupported.text(),
            "The conversion from code page 1252 to 12345 is not supported. See HL 600 Message "
            "HLKNL0101.");
  EXPECT_EQ(wvcc::testing::errorLogCountWith({"HLKNL0202", "12345"}), 1);
  EXPECT_EQ(wvcc::testing::errorLogCountWith({"HLKNL0101", "1252", "12345"}), 1);
  // Code pages found are remembered, a lookup that failed is not: it fails, and is logged, again.
  EXPECT_THROW(hlk.toCcsid(text, 12345), DdmUnsupportedCcsid);
  EXPECT_EQ(wvcc::testing::errorLogCountWith({"HLKNL0202", "12345"}), 2);
}

TEST_F(TranslationManagerTest, NoConversionLibraryThrows188AndIsRetried) {
  ConversionLibraryNames none{"NO_SUCH_HLKNL", "NO_SUCH_HLKSV", "NO_SUCH_GWQCCPXL"};
  auto e = thrownBy<DdmTranslationFailure>([&] { TranslationManager manager(257, none); });
  EXPECT_EQ(e.errorId(), 188u);
  EXPECT_NE(e.text().find("Loading HLKAPI.DLL or GWQCCPXL.DLL failed."), std::string::npos);
  ASSERT_EQ(e.locations().size(), 1u);
  EXPECT_EQ(e.locations()[0].functionName, "TranslationManager::initFunctionPointers()");
  EXPECT_EQ(e.locations()[0].lineNumber, 1547u);
  EXPECT_EQ(errorLogCount("Loading HLKAPI.DLL or GWQCCPXL.DLL failed."), 1);
  // Only the connectivity product's service library missing: the own library serves.
  ConversionLibraryNames halfProduct = connectivityNames();
  halfProduct.service = "NO_SUCH_HLKSV";
  EXPECT_FALSE(TranslationManager(257, halfProduct).usesConnectivityLibrary());
}

TEST_F(TranslationManagerTest, ThreadsConvertAtOnce) {
  TranslationManager manager(257, fallbackNames());
  std::vector<std::thread> threads;
  std::vector<int> mismatches(8, 0);
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      const std::string original(100 + 37 * t, static_cast<char>('A' + t));
      const std::string expected = *iconvConvert("CP1252", "CP500", original);
      for (int i = 0; i < 300; ++i) {
        std::string text = original;
        manager.toCcsid(text, 500);
        mismatches[t] += text != expected;
        manager.fromCcsid(text, 500);
        mismatches[t] += text != original;
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(mismatches, std::vector<int>(8, 0));
}

TEST(TranslationManagerSwaps, ReverseBytes) {
  EXPECT_EQ(TranslationManager::swapU2(0x0080), 0x8000);
  EXPECT_EQ(TranslationManager::swapS2(0x0080), -32768);
  EXPECT_EQ(TranslationManager::swapU4(0x12345678u), 0x78563412u);
  EXPECT_EQ(TranslationManager::swapS4(0x00000080), static_cast<std::int32_t>(0x80000000u));
  const unsigned char four[] = {1, 2, 3, 4};
  const unsigned char eight[] = {1, 2, 3, 4, 5, 6, 7, 8};
  unsigned char out[8] = {};
  TranslationManager::swapFloat4(four, out);
  EXPECT_EQ(std::vector<unsigned char>(out, out + 4), (std::vector<unsigned char>{4, 3, 2, 1}));
  TranslationManager::swapFloat8(eight, out);
  EXPECT_EQ(std::vector<unsigned char>(out, out + 8),
            (std::vector<unsigned char>{8, 7, 6, 5, 4, 3, 2, 1}));
}

}  // namespace
