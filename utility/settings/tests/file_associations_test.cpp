// The file-type association tables of the settings store, through the shared library.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/base/merl_home.h"
#include "platform/testing/scoped_env.h"
#include "utility/settings/merl_profile.h"
#include "utility/environment/util_env.h"

namespace {

constexpr char kSettings[] = "Application settings";

class FileAssociations : public ::testing::Test {
 protected:
  // Each test starts from an empty store.
  void SetUp() override { std::filesystem::remove_all(merl::settingsDir()); }

  static std::size_t keyCount(const char* application) {
    return MERLProfile(kSettings, "KTXCMERL.INI", 0).keyNames(application).size();
  }
  static std::string level() {
    char buffer[32];
    return UtilGetEnv("ASSOCIATIONS", buffer, sizeof buffer) == 0 ? buffer : "(none)";
  }
  // Writes the default tables alone, as a store of level V3R2M0 holds them.
  static void makeV3R2M0Store() {
    MERLProfile profile(kSettings, "KTXCMERL.INI", 0);
    ASSERT_EQ(profile.createDefaultAssociations(), 1);
  }
};

TEST_F(FileAssociations, ANewStoreIsSeededWithDefaultsAndAdditions) {
  {
    MERLProfile profile(kSettings, "KTXCMERL.INI", 0);
    EXPECT_EQ(profile.textWithKey("JAVA", MERLProfile::applSourceTypeAssoc), "JAVA600");
    EXPECT_EQ(profile.keyNames(MERLProfile::applSourceTypeAssoc).front(), "RPG");
    const std::string types = profile.getSourceTypesFromProfile();
    EXPECT_EQ(std::count(types.begin(), types.end(), '\0'), 41);
    EXPECT_EQ(types.substr(0, 11), std::string("RPG\0SQLRPG\0", 11));
  }
  EXPECT_EQ(keyCount(MERLProfile::applSourceTypeAssoc), 41u);
  EXPECT_EQ(keyCount(MERLProfile::applLocalPatternAssoc), 56u);
  EXPECT_EQ(keyCount(MERLProfile::applOS600PatternAssoc), 16u);
  EXPECT_EQ(keyCount(MERLProfile::applPJMPatternAssoc), 17u);
  EXPECT_EQ(level(), "V3R2M1");
}

TEST_F(FileAssociations, AnOlderStoreGetsOnlyTheAdditions) {
  makeV3R2M0Store();
  EXPECT_EQ(level(), "V3R2M0");
  {
    MERLProfile user(kSettings, "KTXCMERL.INI", 0);  // adds what V3R2M1 brings
  }
  MERLProfile profile(kSettings, "KTXCMERL.INI", 0);
  EXPECT_EQ(level(), "V3R2M1");
  EXPECT_EQ(profile.getLangProfileForSourceType("java"), "JAVA600");
  EXPECT_EQ(profile.getSourceTypeForFilePattern("MYLIB/QPNLGRPSRC(HELP)"), "PNLGRP");
  profile.setText("MYTYPE", "MYPROFILE", MERLProfile::applSourceTypeAssoc);
  // Once at V3R2M1 the upkeep only tests: the user's key stays.
  MERLProfile again(kSettings, "KTXCMERL.INI", 0);
  EXPECT_EQ(again.getLangProfileForSourceType("MYTYPE"), "MYPROFILE");
  EXPECT_EQ(keyCount(MERLProfile::applSourceTypeAssoc), 42u);
}

TEST_F(FileAssociations, ForcedDefaultsReplaceTheUsersTables) {
  {
    MERLProfile profile(kSettings, "KTXCMERL.INI", 0);
    profile.setText("*.MINE", "RPG", MERLProfile::applLocalPatternAssoc);
    profile.removeKey("*.RPG", MERLProfile::applLocalPatternAssoc);
  }
  MERLProfile forced(kSettings, "KTXCMERL.INI", 1);
  EXPECT_FALSE(forced.containsKey("*.MINE", MERLProfile::applLocalPatternAssoc));
  EXPECT_TRUE(forced.containsKey("*.RPG", MERLProfile::applLocalPatternAssoc));
  EXPECT_EQ(keyCount(MERLProfile::applLocalPatternAssoc), 56u);
  EXPECT_EQ(level(), "V3R2M1");
}

TEST_F(FileAssociations, TheLevelMayComeFromTheProcessEnvironment) {
  makeV3R2M0Store();
  {
    MERLProfile root(nullptr, "KTXCMERL.INI", 0);
    root.removeKey("ASSOCIATIONS", "Environment");
  }
  merl::testing::ScopedEnv level("ASSOCIATIONS", "V3R2M1");
  MERLProfile profile(kSettings, "KTXCMERL.INI", 0);
  EXPECT_EQ(profile.getLangProfileForSourceType("JAVA"), "JAVA");
  EXPECT_FALSE(profile.containsKey("PNLGRP", MERLProfile::applSourceTypeAssoc));
}

TEST_F(FileAssociations, OneRemainingTableKeepsTheDefaultsAway) {
  {
    MERLProfile profile(kSettings, "KTXCMERL.INI", 0);
    profile.removeApplication(MERLProfile::applSourceTypeAssoc);
  }
  MERLProfile profile(kSettings, "KTXCMERL.INI", 0);
  EXPECT_FALSE(profile.containsApplication(MERLProfile::applSourceTypeAssoc));
  EXPECT_EQ(profile.getLangProfileForSourceType("RPG"), "");
  EXPECT_EQ(profile.getSourceTypesFromProfile(), "");
  EXPECT_EQ(profile.getSourceTypeForFilePattern("A.RPG"), "RPG");
}

TEST_F(FileAssociations, OnlyTheExactSubNameKeepsTables) {
  MERLProfile other("APPLICATION SETTINGS", "KTXCMERL.INI", 1);
  EXPECT_FALSE(MERLProfile(nullptr, "KTXCMERL.INI", 0).containsKey("ASSOCIATIONS", "Environment"));
  EXPECT_EQ(other.getSourceTypeForFilePattern("A.RPG"), "");
}

TEST_F(FileAssociations, LookUpsByNameAndBySourceType) {
  MERLProfile profile(kSettings, "KTXCMERL.INI", 0);
  // Patterns of the user's own: '/' and '\' alike in local patterns, case ignored.
  profile.setText("*/SPECIAL/*.XYZ", "CLLE", MERLProfile::applLocalPatternAssoc);
  profile.setText("*.mbx", "TXT", MERLProfile::applLocalPatternAssoc);
  profile.setText("*/QSPECSRC(?X)", "CMD", MERLProfile::applOS600PatternAssoc);

  struct Case {
    const char* name;
    const char* type;
  };
  const Case cases[] = {
      {"mylib/qrpglesrc(pgm1)", "RPGLE"},  // upper-cased first
      {"MYLIB/QRPGLESRC(PGM1).BAK", ""},   // not a member: a local file, no pattern
      {"MYLIB/QSPECSRC(AX)", "CMD"},       // '?' is one character
      {"MYLIB/QSPECSRC(ABX)", ""},
      {"\\QSYS.LIB\\PAYLIB.LIB\\QCLSRC.FILE\\X.MBR", "CL"},
      {"/QSYS.LIB/PAYLIB.LIB/QCLSRC.FILE/X.MBR", "CL"},
      {"proj/grp/rpglesrc/part1", "RPGLE"},    // a project-manager part
      {"C:/A/B/C.RPG", ""},                    // three slashes: a part, no pattern
      {"/home/joe/src/a/b/pay.irp", "RPGLE"},  // an absolute path is a local file
      {"/home/joe/src/QRPGSRC(X)", ""},        // also when it looks like a member
      {"<ABC>PAYROLL.RPG", "RPG"},
      {"<ABCPAYROLL.RPG", "RPG"},  // no '>': looked up unchanged
      {"X:\\SPECIAL\\A.XYZ", "CLLE"},
      {"/data/special/a.xyz", "CLLE"},
      {"/data/B.MBX", "TXT"},
      {"/data/notes.uim", "PNLGRP"},
      {"/data/readme", ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(profile.getSourceTypeForFilePattern(c.name), c.type) << c.name;

  EXPECT_EQ(profile.getLangProfileForSourceType("rpgle"), "RPGLE600");
  EXPECT_EQ(profile.getLangProfileForSourceType("*none"), "DFT");
  EXPECT_EQ(profile.getLangProfileForSourceType("RPGL"), "");
}

TEST(UpperCaseFileName, QuotedPiecesKeepTheirCase) {
  struct Case {
    const char* name;
    const char* expected;
  };
  const Case cases[] = {
      {"c:\\src\\pay.rpg", "C:\\SRC\\PAY.RPG"},
      {"c:\\src\\\"My File\".rpg", "C:\\SRC\\\"My File\".RPG"},
      {"a\"bc", "A\"BC"},  // text after an unmatched quote is upper-cased
      {"\"x\"y\"z", "\"x\"Y\"Z"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(upperCaseFileName(c.name), c.expected) << c.name;
}

}  // namespace
