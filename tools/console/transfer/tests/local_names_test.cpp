// The local names GET builds for members, and the stamp attribute of local copies.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "common/when_from_stamp.h"
#include "platform/testing/scoped_env.h"
#include "platform/testing/test_directory.h"
#include "tools/console/transfer/local_names.h"

namespace merl::console {
namespace {

namespace fs = std::filesystem;

TEST(ConsoleLocalNames, TheBuiltNameFollowsTheSourceFileAndThenTheSourceType) {
  const fs::path dir = testing::freshTestDirectory("names-");
  const std::string d = dir.string() + "/";
  const struct {
    const char* host;
    const char* name;
    const char* type;
    const char* corrected;
  } cases[] = {
      {"MYLIB/QRPGSRC(PAYROLL)", "PAYROLL.RPG", "RPG", "PAYROLL.RPG"},
      {"MYLIB/QRPGSRC(PAYROLL)", "PAYROLL.RPG", "RPGLE", "PAYROLL.IRP"},
      {"MYLIB/QRPGSRC(PAYROLL)", "PAYROLL.RPG", "", "PAYROLL.RPG"},
      {"mylib/qabcsrc( low)", "LOW.MBR", "XYZ", "LOW.XYZ"},
      {"MYLIB/QCLLESRC(TWELVECHARSX)", "TWELVECHAR.ICL", "CLLE", "TWELVECHAR.CLP"},
      {"qrpgsrc(x)", "x.MBR", "CMD", "x.CMD600"},
  };
  for (const auto& c : cases) {
    const auto built = hostToLocalFileName(c.host, d);
    ASSERT_TRUE(built) << c.host;
    EXPECT_EQ(built->name, d + c.name) << c.host;
    EXPECT_EQ(withSourceTypeExtension(*built, c.type), d + c.corrected) << c.host;
  }
  for (const char* bad : {"MYLIB/QRPGSRC", "MYLIB/QRPGSRC(", "MYLIB/QRPGSRC(  ", "A/B(C"})
    EXPECT_FALSE(hostToLocalFileName(bad, d)) << bad;
}

TEST(ConsoleLocalNames, ADirectoryWithADotKeepsItsNameWhenTheExtensionIsCorrected) {
  const fs::path dir = testing::freshTestDirectory("names-") / "A.CL";
  const auto built = hostToLocalFileName("LIB/QCLSRC(X)", dir.string() + "/");
  ASSERT_TRUE(built);
  EXPECT_TRUE(fs::is_directory(dir));  // made, one level
  EXPECT_EQ(withSourceTypeExtension(*built, "RPG"), dir.string() + "/X.RPG");
}

TEST(ConsoleLocalNames, AMemberWhoseNameCannotBeMadeIsCutToEight) {
  const std::string missing = (testing::freshTestDirectory("names-") / "no/such/").string();
  const auto built = hostToLocalFileName("L/QCSRC(ABCDEFGHIJ)", missing);
  ASSERT_TRUE(built);
  EXPECT_EQ(built->name, missing + "ABCDEFGH.C");
}

TEST(ConsoleLocalNames, TheGetDirectoryComesFromTheProcessEnvironment) {
  {
    testing::ScopedEnv unset("MERLGETDIR", nullptr);
    EXPECT_EQ(getDirectory(), "");
  }
  const struct {
    const char* value;
    const char* directory;
  } cases[] = {{"/tmp/g;", "/tmp/g/"}, {"", "/"}, {"/tmp/g/", "/tmp/g/"}, {"d\\", "d/"}};
  for (const auto& c : cases) {
    testing::ScopedEnv set("MERLGETDIR", c.value);
    EXPECT_EQ(getDirectory(), c.directory) << c.value;
  }
}

TEST(WhenFromStamp, StoredWithTheFirstByteRaisedAndReadBackWithoutATrailingZero) {
  StampBytes stamp{};
  stamp[1] = 3;
  stamp[2] = 'a';
  stamp[3] = 'b';
  stamp[4] = 'c';
  const StampBytes stored = encodeWhenFrom(stamp);
  EXPECT_EQ(stored[0], 1);
  // What an attribute read delivers: the stored bytes less trailing zero byte, then its zero.
  std::string delivered(reinterpret_cast<const char*>(stored.data()), 15);
  delivered += '\0';
  EXPECT_EQ(decodeWhenFrom(delivered.data(), delivered.size()), stamp);
  EXPECT_EQ(decodeWhenFrom("", 1), std::nullopt);                             // missing attribute
  EXPECT_EQ(decodeWhenFrom("\0\x03", 3), std::nullopt);                       // never coded
  EXPECT_EQ(decodeWhenFrom(std::string(18, 'x').c_str(), 18), std::nullopt);  // too long
}

}  // namespace
}  // namespace merl::console
