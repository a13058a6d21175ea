#include "utility/environment/util_env.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/merl_home.h"
#include "utility/environment/environment_setting.h"
#include "utility/settings/merl_profile.h"

namespace {

// A setting given to the store, the process environment, both or neither for one test.
class Setting {
 public:
  Setting(std::string name, std::optional<std::string> stored, std::optional<std::string> env)
      : name_(std::move(name)) {
    if (stored) UtilSetEnv(name_.c_str(), stored->c_str());
    if (env) setenv(name_.c_str(), env->c_str(), 1);
  }
  ~Setting() {
    unsetenv(name_.c_str());
    MERLProfile profile(nullptr, "KTXCMERL.INI", 0);
    if (profile.containsKey(name_.c_str(), "Environment"))
      profile.removeKey(name_.c_str(), "Environment");
  }
  const char* name() const { return name_.c_str(); }

 private:
  std::string name_;
};

TEST(UtilGetEnv, StoreFirstThenEnvironmentWithTidying) {
  struct Case {
    const char* what;
    std::optional<std::string> stored;
    std::optional<std::string> env;
    unsigned short size;
    unsigned short rc;
    std::string result;
  };
  const std::vector<Case> cases = {
      {"trailing backslash", "D:\\TEMP\\", std::nullopt, 260, 0, "D:\\TEMP"},
      {"backslash and semicolon", "D:\\TEMP\\;", std::nullopt, 260, 0, "D:\\TEMP"},
      {"only one semicolon removed", "D:\\TEMP;;", std::nullopt, 260, 0, "D:\\TEMP;"},
      {"slash", "/opt/merl/", std::nullopt, 260, 0, "/opt/merl"},
      {"only one slash removed", "/opt//", std::nullopt, 260, 0, "/opt/"},
      {"semicolon alone", ";", std::nullopt, 260, 0, ""},
      {"stored empty value is found", "", "/env", 260, 0, ""},
      {"store beats environment", "/store", "/env", 260, 0, "/store"},
      {"environment when not stored", std::nullopt, "/env/dir/;", 260, 0, "/env/dir"},
      {"empty environment is missing", std::nullopt, "", 260, 1, ""},
      {"missing everywhere", std::nullopt, std::nullopt, 260, 1, ""},
      {"stored value of exactly size", "abcd", std::nullopt, 4, 1, ""},
      {"too long stored value does not fall back", "abcdef", "ab", 4, 1, ""},
      {"stored value of size - 1 fits", "abc", std::nullopt, 4, 0, "abc"},
      {"environment value of exactly size", std::nullopt, "abcd", 4, 1, ""},
      {"environment value of size - 1 fits", std::nullopt, "abc", 4, 0, "abc"},
      {"length tested before tidying", "abc;", std::nullopt, 4, 1, ""},
      {"tidied after fitting", "ab;", std::nullopt, 4, 0, "ab"},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Setting setting("MERL_TEST_SETTING_" + std::to_string(n++), c.stored, c.env);
    std::vector<char> buffer(c.size + 1, 'X');
    EXPECT_EQ(UtilGetEnv(setting.name(), buffer.data(), c.size), c.rc);
    EXPECT_EQ(std::string(buffer.data()), c.result);
    EXPECT_EQ(buffer[c.size], 'X');  // nothing written past size
  }
}

TEST(UtilGetEnv, SizeZeroWritesNothing) {
  Setting setting("MERL_TEST_SIZE_ZERO", "x", std::nullopt);
  char buffer[2] = {'X', 'X'};
  EXPECT_EQ(UtilGetEnv(setting.name(), buffer, 0), 1);
  EXPECT_EQ(buffer[0], 'X');
}

TEST(UtilGetEnv, StoreNamesIgnoreCaseEnvironmentNamesDoNot) {
  Setting stored("merl_test_lower", "stored", std::nullopt);
  char buffer[64];
  EXPECT_EQ(UtilGetEnv("MERL_TEST_LOWER", buffer, sizeof buffer), 0);
  EXPECT_STREQ(buffer, "stored");

  Setting env("merl_test_env_lower", std::nullopt, "env");
  EXPECT_EQ(UtilGetEnv("MERL_TEST_ENV_LOWER", buffer, sizeof buffer), 1);
  EXPECT_EQ(UtilGetEnv("merl_test_env_lower", buffer, sizeof buffer), 0);
}

TEST(UtilSetEnv, WritesTheStoreNotTheProcessEnvironment) {
  Setting setting("MERL_TEST_SET", std::nullopt, std::nullopt);
  UtilSetEnv(setting.name(), "first");
  UtilSetEnv(setting.name(), "second");
  EXPECT_EQ(getenv(setting.name()), nullptr);
  MERLProfile root(nullptr, "KTXCMERL.INI", 0);
  EXPECT_EQ(root.textWithKey("MERL_TEST_SET", "Environment"), "second");
  EXPECT_EQ(merl::utility::environmentSetting(setting.name()), "second");
}

TEST(DirectorySettings, SharedDirectoryFallsBackToInstallation) {
  char buffer[64];
  {
    Setting ini("MERLINIDIR", "/opt/merl/", std::nullopt);
    Setting tmp("MERLTMPDIR", std::nullopt, "/var/tmp/merl;");
    EXPECT_EQ(UtilGetShrDir(buffer, sizeof buffer), 0);
    EXPECT_STREQ(buffer, "/opt/merl");
    EXPECT_EQ(UtilGetIniDir(buffer, sizeof buffer), 0);
    EXPECT_STREQ(buffer, "/opt/merl");
    EXPECT_EQ(UtilGetTmpDir(buffer, sizeof buffer), 0);
    EXPECT_STREQ(buffer, "/var/tmp/merl");
    {
      Setting shr("MERLSHRDIR", "/srv/shared", std::nullopt);
      EXPECT_EQ(UtilGetShrDir(buffer, sizeof buffer), 0);
      EXPECT_STREQ(buffer, "/srv/shared");
    }
  }
  // Set nowhere, the installation directory is share/merl beside this program's folder (where
  // the library's code lies), as DIR/share/merl of an install.
  const std::string install = merl::dataDirBeside(merl::programDir()).string();
  ASSERT_EQ(install.substr(install.size() - 11), "/share/merl");
  EXPECT_EQ(UtilGetIniDir(buffer, sizeof buffer), 0);
  EXPECT_EQ(buffer, install);
  EXPECT_EQ(UtilGetShrDir(buffer, sizeof buffer), 0);
  EXPECT_EQ(buffer, install);
  // A buffer too small for it is left empty.
  EXPECT_EQ(UtilGetIniDir(buffer, 4), 1);
  EXPECT_STREQ(buffer, "");
}

TEST(DirectorySettings, TemporaryFilesGoToTheUsersOwnFolderWhenNoneIsSet) {
  Setting tmp("MERLTMPDIR", std::nullopt, std::nullopt);
  unsetenv("MERLTMPDIR");
  const std::filesystem::path own = merl::merlHome() / "tmp";
  std::filesystem::remove_all(own);
  char buffer[4096];
  EXPECT_EQ(UtilGetTmpDir(buffer, sizeof buffer), 0);
  EXPECT_EQ(buffer, own.string());
  EXPECT_TRUE(std::filesystem::is_directory(own)) << "made when missing";
}

// A temporary folder that is empty, or tidies to nothing, would be the current directory: it
// counts as unset, wherever it is set.
TEST(DirectorySettings, AnEmptyTemporaryFolderCountsAsUnset) {
  struct Case {
    const char* what;
    std::optional<std::string> stored;
    std::optional<std::string> env;
    std::string result;
  };
  const std::string own = (merl::merlHome() / "tmp").string();
  const std::vector<Case> cases = {
      {"stored empty", "", std::nullopt, own},
      {"stored empty, environment set", "", "/env/tmp", "/env/tmp"},
      {"stored semicolon", ";", std::nullopt, own},
      {"stored slash", "/", std::nullopt, own},
      {"environment empty", std::nullopt, "", own},
      {"environment backslash", std::nullopt, "\\", own},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    unsetenv("MERLTMPDIR");
    Setting tmp("MERLTMPDIR", c.stored, c.env);
    char buffer[4096];
    EXPECT_EQ(UtilGetTmpDir(buffer, sizeof buffer), 0);
    EXPECT_EQ(buffer, c.result);
  }
}

TEST(FileLineEnds, FlagIsKeptPerFileInFileSettings) {
  EXPECT_EQ(UtilQueryFileHasCRLF("/src/QRPGLESRC/A.TXT"), 1);
  UtilSetFileHasNoCRLF("/src/QRPGLESRC/A.TXT");
  UtilSetFileHasNoCRLF("/src/QRPGLESRC/A.TXT");
  EXPECT_EQ(UtilQueryFileHasCRLF("/src/QRPGLESRC/A.TXT"), 0);
  EXPECT_EQ(UtilQueryFileHasCRLF("/src/QRPGLESRC/a.txt"), 1);  // another file: paths keep case
  EXPECT_EQ(UtilQueryFileHasCRLF("/src/QRPGLESRC/B.TXT"), 1);
  MERLProfile files("File settings", "KTXCMERL.INI", 0);
  EXPECT_EQ(files.textWithKey("NOCRLF", "/src/QRPGLESRC/A.TXT"), "1");
}

}  // namespace
