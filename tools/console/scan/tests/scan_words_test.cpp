// The words of MERLSRV's command line that need no host: option keywords and the bits they
// select, and switches.

#include <gtest/gtest.h>

#include "tools/console/scan/command_scan.h"
#include "tools/console/scan/keyword_table.h"

namespace merl::console {
namespace {

TEST(ConsoleKeywords, AKeywordSelectsOnlyWhenTheWordEndsAfterIt) {
  EXPECT_EQ(generalKeywordBits("type"), 0x8000000u);
  EXPECT_EQ(generalKeywordBits("TYPE X"), 0x8000000u);
  EXPECT_EQ(generalKeywordBits("types"), std::nullopt);
  EXPECT_EQ(generalKeywordBits("FILE=x"), std::nullopt);
  EXPECT_EQ(generalKeywordBits("ALL"), 0xFFFF0000u);
  EXPECT_EQ(generalKeywordBits("width"), 0x200000u);
  EXPECT_EQ(generalKeywordBits("PJMTYPE"), std::nullopt);
  EXPECT_EQ(projectListKeywordBits("pjmtype"), 0x20000000u);
  EXPECT_EQ(projectListKeywordBits("PJMSRCFILE"), 0x4000u);
  EXPECT_EQ(projectListKeywordBits("TYPE"), std::nullopt);
}

TEST(ConsoleKeywords, ProjectListKeywordsCountOnlyAfterTheCommandWordPjmlist) {
  ConsoleState before;
  parseOptionWord("(PJMLANG", before);
  EXPECT_EQ(before.projectListFlags, 0u);
  ConsoleState after;
  after.words = {"pjmlist", "SRV", "X"};
  parseOptionWord("(PJMLANG", after);
  parseOptionWord("desc", after);
  EXPECT_EQ(after.projectListFlags, 0x8000000u);
  EXPECT_EQ(after.requestFlags, 0x2000000u);
}

TEST(ConsoleSwitches, AWordWithASecondSlashIsAPath) {
  EXPECT_TRUE(isSwitch("/x"));
  EXPECT_TRUE(isSwitch("/?"));
  EXPECT_TRUE(isSwitch("-"));
  EXPECT_TRUE(isSwitch("-h"));
  EXPECT_FALSE(isSwitch("/home/u/x"));
  EXPECT_FALSE(isSwitch("MYLIB/QRPGSRC(X)"));
}

}  // namespace
}  // namespace merl::console
