// The message of each return code and its inserts.

#include "tools/console/output/message_table.h"

#include <gtest/gtest.h>

#include <string>

#include "tools/console/output/end_phase.h"

namespace merl::console {
namespace {

TEST(ConsoleMessages, EachCodeHasTheNumberOfItsMessageAndOthersGet2008) {
  const struct {
    std::uint16_t code;
    const char* id;
  } cases[] = {{0, "KTX2009"},     {291, "KTX2062"},  {498, "KTX2051"},   {32752, "KTX2049"},
               {32753, "KTX2020"}, {21, "KTX2049"},   {65236, "KTX2015"}, {65336, "KTX2027"},
               {3, "KTX2008"},     {65535, "KTX2008"}};
  for (const auto& c : cases) EXPECT_EQ(messageIdOf(c.code), c.id) << c.code;
  EXPECT_EQ(formatPadded(7, 4, '0'), "0007");
  EXPECT_EQ(formatPadded(123456, 4, '0'), "123456");
}

TEST(ConsoleMessages, InsertsReplaceEveryPercentOneInOnePassAndPercentTwoGoes) {
  EXPECT_EQ(substituteInsert("a %1 b %1 c%2.", "\"X\""), "a \"X\" b \"X\" c.");
  EXPECT_EQ(substituteInsert("%1", "%1%2"), "%1%2");
  EXPECT_EQ(substituteInsert("100% done%", ""), "100% done%");
}

}  // namespace
}  // namespace merl::console
