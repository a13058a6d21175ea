// The DDM server's release level and the qualified name of its job.

#include "runtime/host/ddm/ddm_server_identity.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(ReleaseLevel, DigitsOfTheThreeFields) {
  const struct {
    std::string text;
    DdmReleaseLevel level;
  } cases[] = {
      {"V07R03M00", {7, 3, 0}},
      {"V03R00M00", {3, 0, 0}},
      {"V02R03M00", {2, 3, 0}},
      {"V10R11M12", {10, 11, 12}},
      {"V7 R3 M0 ", {7, 3, 0}},     // a field counts its leading digits
      {"VxxRyyMzz", {0, 0, 0}},     // and none without
      {"V05R04", {5, 4, 0}},        // characters that are not there are no digits
      {"V0", {0, 0, 0}},
      {"V4", {4, 0, 0}},
      {"", {0, 0, 0}},
  };
  for (const auto& c : cases) EXPECT_EQ(parseReleaseLevel(c.text), c.level) << c.text;
  EXPECT_LT(parseReleaseLevel("V02R09M09"), (DdmReleaseLevel{3, 0, 0}));
  EXPECT_FALSE(parseReleaseLevel("V03R00M00") < (DdmReleaseLevel{3, 0, 0}));
}

// EBCDIC of the upper-case letters, digits and '/' used below.
std::string host(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c >= '0' && c <= '9') out += static_cast<char>(0xF0 + (c - '0'));
    else if (c == '/') out += static_cast<char>(0x61);
    else if (c >= 'A' && c <= 'I') out += static_cast<char>(0xC1 + (c - 'A'));
    else if (c >= 'J' && c <= 'R') out += static_cast<char>(0xD1 + (c - 'J'));
    else if (c >= 'S' && c <= 'Z') out += static_cast<char>(0xE2 + (c - 'S'));
    else out += static_cast<char>(0x40);
  }
  return out;
}

TEST(QualifiedJobName, NameUserAndNumberInTheirFields) {
  const struct {
    std::string externalName;
    std::string qualified;  // 26 characters, before conversion
  } cases[] = {
      {"000123/QUSER/QDDMSRVR", "QDDMSRVR  QUSER     000123"},
      {"1234567/LONGUSERNAME/LONGJOBNAME1", "LONGJOBNAMLONGUSERNA123456"},  // each cut to its field
      {"000123/QUSER", "                    000123"},  // no second separator: no user, no name
      {"000123QUSERQDDMSRVR", "                          "},  // no separator at all
      {"//", "                          "},
      {"1/U/N/X", "N/X       U         1     "},
      {"", "                          "},
  };
  for (const auto& c : cases) {
    const std::string name = qualifiedJobName(host(c.externalName));
    EXPECT_EQ(name.size(), kQualifiedJobNameLength) << c.externalName;
    EXPECT_EQ(name, host(c.qualified)) << c.externalName;
  }
}

}  // namespace
