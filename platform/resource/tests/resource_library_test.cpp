#include "platform/resource/resource_library.h"

#include <gtest/gtest.h>

#include "platform/resource/resource_table.h"

namespace {

TEST(ResourceLibrary, UtilityTextsByIdWithSeverityLetters) {
  merl::ResourceLibrary texts("KTXUTLRC");
  ASSERT_TRUE(texts.usable()) << texts.error();
  for (unsigned long id : {28ul, 29ul, 213ul, 217ul, 218ul, 340ul, 341ul, 342ul, 343ul, 344ul})
    EXPECT_FALSE(texts.string(id).value_or("").empty()) << id;
  // Numbered messages start with a severity letter and a blank.
  for (unsigned long id : {100ul, 101ul, 102ul, 103ul, 110ul, 112ul, 113ul, 114ul}) {
    auto text = texts.string(id);
    ASSERT_TRUE(text && text->size() > 2) << id;
    EXPECT_NE(std::string("IQWESTAB").find((*text)[0]), std::string::npos) << id;
    EXPECT_EQ((*text)[1], ' ') << id;
    EXPECT_NE(text->find("%1"), std::string::npos) << id;
  }
  EXPECT_EQ(texts.string(0), std::nullopt);
  EXPECT_EQ(texts.string(346), std::nullopt);
  EXPECT_EQ(merl::loadResourceString("KTXSMSGS", 1).value_or("").substr(0, 2), "E ");
}

TEST(ResourceLibrary, MissingLibraryOrFunctionIsNotUsable) {
  merl::ResourceLibrary missing("NO_SUCH_RESOURCES");
  EXPECT_FALSE(missing.usable());
  EXPECT_FALSE(missing.error().empty());
  EXPECT_EQ(missing.string(28), std::nullopt);

  merl::ResourceLibrary noFunction("gwqnstyl");  // loads, but holds no texts
  EXPECT_FALSE(noFunction.usable());
  EXPECT_NE(noFunction.error().find("merlResourceString"), std::string::npos);
}

TEST(ResourceLibrary, InsertReplacesEveryPercentOneOrStandsAlone) {
  // Message 100 of KTXUTLRC holds one %1; an insert that itself holds %1 is not replaced again.
  const std::string frame = merl::loadResourceString("KTXUTLRC", 100).value_or("");
  const std::size_t at = frame.find("%1");
  ASSERT_NE(at, std::string::npos);
  std::string expected = frame;
  expected.replace(at, 2, "x%1y");
  EXPECT_EQ(merl::resourceStringWithInsert("KTXUTLRC", 100, "x%1y"), expected);
  EXPECT_EQ(merl::resourceStringWithInsert("KTXUTLRC", 346, "detail"), "detail");
  EXPECT_EQ(merl::resourceStringWithInsert("NO_SUCH_RESOURCES", 100, "detail"), "detail");
}

TEST(ResourceTable, SearchFindsEveryIdAndNothingElse) {
  constexpr merl::ResourceText kTable[] = {{1, "a"}, {5, "b"}, {9, "c"}};
  static_assert(merl::resourceTableSorted(kTable));
  constexpr merl::ResourceText kUnsorted[] = {{5, "b"}, {1, "a"}};
  static_assert(!merl::resourceTableSorted(kUnsorted));
  EXPECT_STREQ(merl::findResourceText(kTable, 1), "a");
  EXPECT_STREQ(merl::findResourceText(kTable, 9), "c");
  for (unsigned long id : {0ul, 2ul, 6ul, 10ul})
    EXPECT_EQ(merl::findResourceText(kTable, id), nullptr);
}

}  // namespace
