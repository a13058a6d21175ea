#include "hostsim/base/parse_number.h"

#include <gtest/gtest.h>

namespace merl::hostsim {
namespace {

TEST(ParseNumber, TakesWholeDecimalOrHexNumbersUpToTheLimit) {
  EXPECT_EQ(parseNumber("37", 65535), 37u);
  EXPECT_EQ(parseNumber("0x00070300", 0xFFFFFFFF), 0x70300u);
  EXPECT_EQ(parseNumber("65535", 65535), 65535u);
  for (const char* bad : {"", "65536", "-1", "+1", "1 ", " 1", "12a", "0x", "0xg", "x12"}) {
    EXPECT_FALSE(parseNumber(bad, 65535)) << "'" << bad << "'";
  }
}

}  // namespace
}  // namespace merl::hostsim
