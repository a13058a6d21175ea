// The error log line of the workstation tools: where it goes when its folder is missing, and a
// settings store that cannot be read.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "outside/KTXUTL32/ktxutl32.h"
#include "platform/base/merl_home.h"
#include "platform/testing/scoped_env.h"

namespace {

namespace fs = std::filesystem;
using merl::testing::ScopedEnv;

TEST(UtilLogError, MakesAMissingTemporaryFolderForTheUserAlone) {
  const fs::path folder = merl::merlHome() / "log-test/missing/tmp";
  fs::remove_all(merl::merlHome() / "log-test");
  const ScopedEnv tmp("MERLTMPDIR", folder.c_str());
  EXPECT_EQ(UtilLogError("KTX2049E a line", 0), 0);
  ASSERT_TRUE(fs::is_directory(folder));
  EXPECT_EQ(fs::status(folder).permissions() & fs::perms::all, fs::perms::owner_all);
  std::ifstream log(folder / "KTXERROR.LOG");
  std::string line;
  EXPECT_TRUE(std::getline(log, line));
  EXPECT_EQ(line, "KTX2049E a line");
}

// Callers report their own failures through this log, from frames that must not throw: a
// MERL_HOME that cannot hold the settings store is a line that could not be written.
TEST(UtilLogError, AnUnusableHomeIsAFailureNotAnException) {
  const fs::path file = merl::merlHome() / "home-file";
  std::ofstream(file) << "not a folder\n";
  const ScopedEnv home("MERL_HOME", file.c_str());
  const ScopedEnv tmp("MERLTMPDIR", nullptr);
  int rc = 0;
  EXPECT_NO_THROW(rc = UtilLogError("a line", 0));
  EXPECT_EQ(rc, 1);
}

}  // namespace
