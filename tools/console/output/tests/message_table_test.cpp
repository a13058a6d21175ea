// The message of each return code and its inserts.

#include <gtest/gtest.h>

#include <string>

#include "tools/console/output/end_phase.h"
#include "tools/console/output/message_table.h"

namespace merl::console {
namespace {

TEST(ConsoleMessages, TheFirstPairOfTheCodeGivesItsNumberAndOthersGet2008) {
  const struct {
    std::uint16_t code;
    std::uint16_t message;
  } cases[] = {{0, 2009},     {291, 2062},   {498, 2051}, {32752, 2049}, {32753, 2020},
               {65236, 2015}, {65336, 2027}, {20, 2008},  {3, 2008},     {65535, 2008}};
  for (const auto& c : cases) EXPECT_EQ(messageNumberOf(c.code), c.message) << c.code;
  EXPECT_EQ(messageIdOf(20), "KTX2008");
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
