#include "platform/registry/registry_values.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "platform/base/i_exception.h"
#include "platform/base/merl_home.h"

namespace {

namespace reg = merl::registry;

void writeFile(const std::string& content) {
  std::filesystem::create_directories(reg::registryFile().parent_path());
  std::ofstream(reg::registryFile(), std::ios::binary) << content;
}

class Registry : public ::testing::Test {
 protected:
  void SetUp() override { std::filesystem::remove(reg::registryFile()); }
};

TEST_F(Registry, WrittenValuesReadBackIgnoringCase) {
  EXPECT_EQ(reg::registryFile(), merl::settingsDir() / "registry");
  EXPECT_FALSE(reg::keyExists("SOFTWARE\\NVK\\Run-Time"));
  reg::writeValue("SOFTWARE\\NVK\\Run-Time", "Data", "/opt/Run Time\\x=y");
  reg::writeValue("SOFTWARE\\NVK\\Other", "Data", "other");
  reg::writeValue("software\\nvk\\run-time", "DATA", "/opt/Mixed Case");  // replaces
  reg::writeValue("SOFTWARE\\NVK\\Run-Time", "Empty", "");

  EXPECT_TRUE(reg::keyExists("Software\\Nvk\\Run-Time"));
  EXPECT_EQ(reg::readValue("SOFTWARE\\NVK\\RUN-TIME", "data"), "/opt/Mixed Case");
  EXPECT_EQ(reg::readValue("SOFTWARE\\NVK\\Other", "Data"), "other");
  EXPECT_EQ(reg::readValue("SOFTWARE\\NVK\\Run-Time", "Empty"), "");
  EXPECT_EQ(reg::readValue("SOFTWARE\\NVK\\Run-Time", "Missing"), std::nullopt);
  EXPECT_EQ(reg::readValue("SOFTWARE\\NVK", "Data"), std::nullopt);
}

TEST_F(Registry, HandWrittenFilesAreReadTolerantly) {
  writeFile(
      "; machine settings\r\n"
      "# another comment\r\n"
      "stray=before any key\r\n"
      "[SOFTWARE\\NVK\\Lumora for RPG Applications\\Run-Time]\r\n"
      "  Data =C:\\RT \r\n"
      "no equals sign here\r\n"
      "[unclosed\r\n"
      "Path=a=b\r\n"
      "[]\n"
      "[Last]\n"
      "Tail=no line end");
  EXPECT_EQ(reg::readValue("SOFTWARE\\NVK\\Lumora for RPG Applications\\Run-Time", "Data"),
            "C:\\RT ");
  EXPECT_EQ(reg::readValue("SOFTWARE\\NVK\\Lumora for RPG Applications\\Run-Time", "Path"), "a=b");
  EXPECT_EQ(reg::readValue("Last", "Tail"), "no line end");
  EXPECT_EQ(reg::readValue("", "stray"), std::nullopt);
}

TEST_F(Registry, ReadsAreBounded) {
  reg::writeValue("K", "V", std::string(100, 'x'));
  EXPECT_EQ(reg::readValue("K", "V", 100), std::string(100, 'x'));
  EXPECT_EQ(reg::readValue("K", "V", 99), std::nullopt);

  writeFile("[K]\nV=" + std::string(reg::kMaxFileBytes, 'y') + "\n");
  EXPECT_FALSE(reg::keyExists("K"));
  EXPECT_EQ(reg::readValue("K", "V", reg::kMaxFileBytes * 2), std::nullopt);
}

TEST_F(Registry, UnstorableNamesAreRefused) {
  struct Case {
    std::string key, name, value;
  };
  for (const Case& c :
       {Case{"A]B", "n", "v"}, Case{"", "n", "v"}, Case{"A\nB", "n", "v"}, Case{" A", "n", "v"},
        Case{"A", "n=m", "v"}, Case{"A", "n\r", "v"}, Case{"A", "n", "two\nlines"}}) {
    EXPECT_THROW(reg::writeValue(c.key, c.name, c.value), IInvalidParameter) << c.key << c.name;
  }
  EXPECT_FALSE(std::filesystem::exists(reg::registryFile()));
}

}  // namespace

namespace {

TEST_F(Registry, UnreadableFileIsNotOverwritten) {
  const std::string big = "[K]\nV=" + std::string(reg::kMaxFileBytes, 'y') + "\n";
  writeFile(big);
  EXPECT_THROW(reg::writeValue("K", "W", "new"), IException);
  EXPECT_EQ(std::filesystem::file_size(reg::registryFile()), big.size());
}

}  // namespace
