#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "platform/base/merl_home.h"
#include "platform/profile/named_profile.h"
#include "platform/registry/registry_values.h"
#include "runtime/host/api/network_exports.h"
#include "runtime/host/frame/message_text.h"
#include "runtime/host/network/run_time_data_directory.h"

namespace {

constexpr const char* kStore = "NVK\\BRTK Client Server for ZR/600";
constexpr const char* kRunTimeKey = "SOFTWARE\\NVK\\Lumora for RPG Applications\\Run-Time";

void storeSetting(const char* key, const std::string& value) {
  merl::NamedProfile store(kStore);
  store.setText(key, value, "Environment");
}

TEST(WvcrGetEnv, TrailingSeparatorsAreStrippedInTheirOrder) {
  struct Case {
    const char* value;
    const char* result;
  };
  const Case cases[] = {
      {"/opt/merl/", "/opt/merl"},
      {"/opt/merl;;", "/opt/merl"},
      {"C:\\DIR\\", "C:\\DIR"},
      {"/a/;", "/a"},
      {"/a\\/;", "/a"},
      {"/a/\\", "/a/"},
      {"\\a;/", "\\a;"},
      {"plain", "plain"},
      {";/\\", ";/"},
  };
  for (const Case& c : cases) {
    setenv("MERL_TEST_SETTING", c.value, 1);
    EXPECT_EQ(WVCR_getEnv("MERL_TEST_SETTING"), c.result) << c.value;
  }
  unsetenv("MERL_TEST_SETTING");
  EXPECT_EQ(WVCR_getEnv("MERL_TEST_SETTING"), "");
}

TEST(WvcrGetEnv, TheStoreWinsOverTheEnvironmentEvenWhenEmpty) {
  setenv("MERLTMPDIR", "/from/environment", 1);
  EXPECT_EQ(WVCR_getEnv("MERLTMPDIR"), "/from/environment");
  storeSetting("MERLTMPDIR", "/from/store/");
  EXPECT_EQ(WVCR_getEnv("MERLTMPDIR"), "/from/store");
  storeSetting("MERLTMPDIR", "");
  EXPECT_EQ(WVCR_getEnv("MERLTMPDIR"), "");
  unsetenv("MERLTMPDIR");
}

TEST(WvcrGetEnv, ReadingDoesNotCreateTheStore) {
  const auto file = merl::NamedProfile::databaseFile(kStore);
  std::filesystem::remove(file);
  WVCR_getEnv("ANYTHING");
  EXPECT_FALSE(std::filesystem::exists(file));
}

class RunTimeDataDirectory : public ::testing::Test {
 protected:
  void SetUp() override {
    unsetenv("LMRGDIR");
    std::filesystem::remove(merl::registry::registryFile());
    std::filesystem::remove(merl::NamedProfile::databaseFile(kStore));
    std::filesystem::remove(fallbackLog());
  }
  static std::filesystem::path fallbackLog() { return merl::merlHome() / "GWQCERRS.LOG"; }
  static std::string fallbackLogText() {
    std::ifstream in(fallbackLog(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
};

TEST_F(RunTimeDataDirectory, LmrgdirComesFirst) {
  merl::registry::writeValue(kRunTimeKey, "Data", "/from/registry");
  setenv("LMRGDIR", "/from/lmrgdir/", 1);
  EXPECT_EQ(wvcc::runTimeDataDirectory(), "/from/lmrgdir");
  unsetenv("LMRGDIR");
}

TEST_F(RunTimeDataDirectory, RegistryValueIsStrippedAndKeepsItsCase) {
  storeSetting("LMRGDIR", "");  // an empty LMRGDIR does not count
  setenv("LMRGDIR", "/ignored", 1);
  merl::registry::writeValue(kRunTimeKey, "Data", "  /Opt/Lumora Data  ");
  EXPECT_EQ(wvcc::runTimeDataDirectory(), "/Opt/Lumora Data");
  unsetenv("LMRGDIR");
  EXPECT_FALSE(std::filesystem::exists(fallbackLog()));
}

TEST_F(RunTimeDataDirectory, WithoutSettingsTheHomeIsUsedAndSaidSo) {
  EXPECT_EQ(wvcc::runTimeDataDirectory(), merl::merlHome().string());
  EXPECT_EQ(fallbackLogText(), "'" + wvcc::messageText(196) + "' \n");
  // A key without a usable value is no better than no key.
  merl::registry::writeValue(kRunTimeKey, "Data", "   ");
  EXPECT_EQ(wvcc::runTimeDataDirectory(), merl::merlHome().string());
}

}  // namespace
