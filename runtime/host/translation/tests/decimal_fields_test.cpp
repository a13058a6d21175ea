#include <gtest/gtest.h>

#include <vector>

#include "runtime/host/frame/ddm_global.h"
#include "runtime/host/frame/wvcc_exceptions.h"
#include "runtime/host/translation/translation_manager.h"
#include "runtime/testing/error_log_file.h"

namespace {

using Bytes = std::vector<unsigned char>;
using Convert = void (TranslationManager::*)(unsigned char*, int) const;

TranslationManager& manager() {
  TranslationManager* m = DdmGlobal::translationManager();
  if (!m) throw std::runtime_error("no translation manager");
  return *m;
}

// The last byte of each conversion for every high nibble (zoned) or low nibble (packed):
// the expected new nibble, or -1 for error 102.
struct SignRule {
  const char* name;
  Convert convert;
  bool zoned;          // the sign is the high nibble
  int result[16];      // by the sign nibble's value
  unsigned long line;  // where error 102 is located
};

const SignRule kRules[] = {
    {"toZonedAscii",
     &TranslationManager::toZonedAscii,
     true,
     {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 0x3, 0x7, 0x3, 0x7, 0x3, 0x3},
     1128},
    {"toZonedEbcdic",
     &TranslationManager::toZonedEbcdic,
     true,
     {0xF, 0xF, 0xF, 0xF, 0xD, 0xD, 0xD, 0xD, 0xF, 0xF, 0xF, 0xF, 0xD, 0xD, 0xD, 0xD},
     0},
    {"toPackedAscii",
     &TranslationManager::toPackedAscii,
     false,
     {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 0xC, 0xD, -1, 0xD, 0xC, 0xC},
     1312},
    {"toPackedEbcdic",
     &TranslationManager::toPackedEbcdic,
     false,
     {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 0xF, 0xD, 0xF, 0xD, 0xF, -1},
     1405},
};

TEST(DecimalFields, EverySignNibbleOfEveryConversion) {
  for (const SignRule& rule : kRules) {
    for (int sign = 0; sign < 16; ++sign) {
      SCOPED_TRACE(std::string(rule.name) + " sign " + std::to_string(sign));
      const unsigned char last =
          static_cast<unsigned char>(rule.zoned ? (sign << 4) | 0x7 : 0x70 | sign);
      Bytes field = {0x41, 0xF2, 0x93, last};
      // Zoned digits take the target's zone; packed digits stay as they are.
      const unsigned char digitZone =
          rule.convert == &TranslationManager::toZonedAscii ? 0x30 : 0xF0;
      Bytes digits = rule.zoned ? Bytes{static_cast<unsigned char>(digitZone | 1),
                                        static_cast<unsigned char>(digitZone | 2),
                                        static_cast<unsigned char>(digitZone | 3)}
                                : Bytes{0x41, 0xF2, 0x93};
      if (rule.result[sign] < 0) {
        try {
          (manager().*rule.convert)(field.data(), 4);
          ADD_FAILURE() << "no error";
        } catch (const DdmInvalidSignZone& e) {
          EXPECT_EQ(e.errorId(), 102u);
          ASSERT_EQ(e.locations().size(), 1u);
          EXPECT_EQ(e.locations()[0].lineNumber, rule.line);
          char hex[3];
          std::snprintf(hex, sizeof hex, "%02X", last);
          EXPECT_NE(e.text().find(hex), std::string::npos) << e.text();
        }
        Bytes expected = digits;
        expected.push_back(last);
        EXPECT_EQ(field, expected) << "the sign byte stays; zoned digits are converted already";
      } else {
        (manager().*rule.convert)(field.data(), 4);
        const unsigned char converted = static_cast<unsigned char>(
            rule.zoned ? (rule.result[sign] << 4) | 0x7 : 0x70 | rule.result[sign]);
        Bytes expected = digits;
        expected.push_back(converted);
        EXPECT_EQ(field, expected);
      }
    }
  }
}

TEST(DecimalFields, KnownFieldsBothWays) {
  Bytes zoned = {0xF1, 0xF2, 0xD3};
  manager().toZonedAscii(zoned.data(), 3);
  EXPECT_EQ(zoned, (Bytes{0x31, 0x32, 0x73}));
  manager().toZonedEbcdic(zoned.data(), 3);
  EXPECT_EQ(zoned, (Bytes{0xF1, 0xF2, 0xD3}));

  Bytes packed = {0x12, 0x3F};
  manager().toPackedAscii(packed.data(), 2);
  EXPECT_EQ(packed, (Bytes{0x12, 0x3C}));
  manager().toPackedEbcdic(packed.data(), 2);
  EXPECT_EQ(packed, (Bytes{0x12, 0x3F}));

  packed = {0x12, 0x3C};
  EXPECT_THROW(manager().toPackedAscii(packed.data(), 2), DdmInvalidSignZone);
  EXPECT_EQ(packed, (Bytes{0x12, 0x3C}));
  EXPECT_GE(wvcc::testing::errorLogCount("X'3C'"), 1) << "the text is logged";
}

TEST(DecimalFields, EmptyOrNegativeLengthLeavesTheField) {
  Bytes field = {0x53};
  for (const SignRule& rule : kRules) {
    (manager().*rule.convert)(field.data(), 0);
    (manager().*rule.convert)(field.data(), -1);
  }
  EXPECT_EQ(field, Bytes{0x53});
}

}  // namespace
