#include "platform/named/named_object_dir.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "platform/testing/child_process.h"
#include "platform/testing/refused_system_calls.h"
#include "platform/testing/scoped_env.h"

namespace {

namespace fs = std::filesystem;
using merl::named::encodeObjectName;

TEST(EncodeObjectName, KeepsPlainBytesAndEscapesTheRest) {
  struct Case {
    std::string name;
    std::string file;
  } cases[] = {
      {"abcXYZ019#$@._-", "abcXYZ019#$@._-"},
      {"/SHAREMEM/MERLDaemon/Unique", "%2FSHAREMEM%2FMERLDaemon%2FUnique"},
      {"/SHAREMEM/SRV1234KTXPGM  ", "%2FSHAREMEM%2FSRV1234KTXPGM%20%20"},
      {"%2F", "%252F"},
      {".", "%2E"},
      {"..", "%2E."},
      {".new-1-2", "%2Enew-1-2"},
      {std::string("a\0b", 3), "a%00b"},
      {"\xff\x80~", "%FF%80%7E"},
  };
  for (const auto& c : cases) EXPECT_EQ(encodeObjectName(c.name), c.file) << c.name;
}

TEST(EncodeObjectName, DistinctNamesGiveDistinctFiles) {
  const std::string names[] = {"a/b",  "a%2Fb", "a%2fb", "A/b", "a b", "a_b", ".a",
                               "%2Ea", "a.",    "a",     "A",   "a\n", "a\r", std::string(1, '\0')};
  std::set<std::string> files;
  for (const auto& name : names) files.insert(encodeObjectName(name));
  EXPECT_EQ(files.size(), std::size(names));
}

TEST(ObjectPath, RefusesEmptyAndOverlongNames) {
  std::error_code ec;
  merl::named::objectPath("/d", "", ec);
  EXPECT_EQ(ec, std::errc::invalid_argument);
  // Each '/' becomes three bytes: 85 of them just fit a 255-byte file name, 86 do not.
  std::string escaped;
  for (int i = 0; i < 85; ++i) escaped += "%2F";
  EXPECT_EQ(merl::named::objectPath("/d", std::string(85, '/'), ec), fs::path("/d") / escaped);
  EXPECT_FALSE(ec);
  merl::named::objectPath("/d", std::string(86, '/'), ec);
  EXPECT_EQ(ec, std::errc::filename_too_long);
}

class PrivateDirectory : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "merl-dir-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
  }
  void TearDown() override { fs::remove_all(root_); }
  static mode_t modeOf(const fs::path& p) {
    struct stat st {};
    lstat(p.c_str(), &st);
    return st.st_mode & 0777;
  }
  fs::path root_;
};

TEST_F(PrivateDirectory, IsCreatedClosedToOthers) {
  std::error_code ec;
  merl::named::ensurePrivateDirectory(root_ / "objects", ec);
  EXPECT_FALSE(ec) << ec.message();
  EXPECT_EQ(modeOf(root_ / "objects"), 0700u);
  merl::named::ensurePrivateDirectory(root_ / "objects", ec);  // again: already fine
  EXPECT_FALSE(ec);
}

TEST_F(PrivateDirectory, RefusesOpenDirectoriesLinksAndFiles) {
  fs::create_directory(root_ / "open");
  chmod((root_ / "open").c_str(), 0755);
  fs::create_directory(root_ / "real");
  chmod((root_ / "real").c_str(), 0700);
  fs::create_directory_symlink(root_ / "real", root_ / "link");
  {
    std::FILE* f = std::fopen((root_ / "file").c_str(), "w");
    std::fclose(f);
  }
  for (const char* name : {"open", "link", "file"}) {
    std::error_code ec;
    merl::named::ensurePrivateDirectory(root_ / name, ec);
    EXPECT_EQ(ec, std::errc::permission_denied) << name;
  }
}

TEST_F(PrivateDirectory, EnvironmentOverridesTheDefault) {
  EXPECT_EQ(merl::named::defaultObjectDirectory(),
            fs::path("/dev/shm/merl-" + std::to_string(geteuid())));
  fs::path wanted = root_ / "a" / "b";
  merl::testing::ScopedEnv shm("MERL_SHM_DIR", (wanted.string() + "/").c_str());
  std::error_code ec;
  fs::path dir = merl::named::objectDirectory(ec);
  EXPECT_FALSE(ec);
  EXPECT_EQ(dir, wanted);
  EXPECT_TRUE(fs::is_directory(wanted));
  EXPECT_EQ(modeOf(wanted), 0700u) << "made closed to others";
  EXPECT_EQ(merl::named::requireObjectDirectory(), wanted);
}

// A folder that MERL_SHM_DIR names gets the checks of the default one: it is refused, with the
// folder and what is wrong with it, and left as it is.
TEST_F(PrivateDirectory, EnvironmentFolderThatOthersMayReachIsRefusedWithItsReason) {
  fs::create_directory(root_ / "real");
  chmod((root_ / "real").c_str(), 0700);
  fs::create_directory_symlink(root_ / "real", root_ / "link");
  std::ofstream(root_ / "file") << "x";
  struct Case {
    const char* name;
    mode_t mode;  // 0: not made here
    const char* reason;
  } cases[] = {
      {"writable", 0777, "(mode 0777)"},  {"sticky", 01777, "(mode 1777)"},
      {"readable", 0755, "(mode 0755)"},  {"group", 0750, "(mode 0750)"},
      {"enterable", 0711, "(mode 0711)"}, {"link", 0, "symbolic link"},
      {"file", 0, "not a folder"},
  };
  for (const auto& c : cases) {
    const fs::path dir = root_ / c.name;
    if (c.mode != 0) {
      fs::create_directory(dir);
      chmod(dir.c_str(), c.mode);
    }
    merl::testing::ScopedEnv shm("MERL_SHM_DIR", dir.c_str());
    std::error_code ec;
    EXPECT_EQ(merl::named::objectDirectory(ec), fs::path()) << c.name;
    EXPECT_EQ(ec, std::errc::permission_denied) << c.name;
    try {
      merl::named::requireObjectDirectory();
      ADD_FAILURE() << c.name << " was accepted";
    } catch (const merl::named::ObjectDirectoryError& e) {
      const std::string text = e.what();
      EXPECT_NE(text.find("\"" + dir.string() + "\" (MERL_SHM_DIR)"), std::string::npos) << text;
      EXPECT_NE(text.find(c.reason), std::string::npos) << text;
      // One sentence: what the folder is, and for a mode what it must be instead.
      EXPECT_NE(text.find("\" (MERL_SHM_DIR) is "), std::string::npos) << text;
      if (c.mode != 0) {
        EXPECT_TRUE(text.ends_with(
            ": it must be a folder of your own that others can neither enter, read nor write."))
            << text;
      }
    }
    if (c.mode != 0) {
      EXPECT_EQ(modeOf(dir), c.mode & 0777) << c.name;
    }
  }
}

// The folder is checked at its first use in a process, not at every object or message: a later
// change of its mode goes unseen, as does a miss in it while its path still names it. Once it has
// gone from its path, a miss checks the folder now there, and once MERL_SHM_DIR names another
// folder, that one gets its own check.
TEST_F(PrivateDirectory, FolderIsCheckedOncePerSetting) {
  const fs::path dir = root_ / "objects";
  merl::testing::ScopedEnv shm("MERL_SHM_DIR", dir.c_str());
  std::error_code ec;
  const auto folder = merl::named::objectFolder(ec);
  ASSERT_TRUE(folder);
  ASSERT_EQ(folder->path(), dir);
  chmod(dir.c_str(), 0755);
  EXPECT_EQ(merl::named::objectDirectory(ec), dir) << "checked again";
  EXPECT_FALSE(ec);
  EXPECT_EQ(merl::named::objectFolderAfterMiss(*folder, ec), nullptr);
  EXPECT_FALSE(ec);

  fs::remove(dir);
  fs::create_directory(dir);
  chmod(dir.c_str(), 0755);
  EXPECT_EQ(merl::named::objectFolderAfterMiss(*folder, ec), nullptr);
  EXPECT_EQ(ec, std::errc::permission_denied);
  EXPECT_EQ(merl::named::objectDirectory(ec), fs::path());
  EXPECT_EQ(ec, std::errc::permission_denied);
  // A failure is not remembered: once mended, the folder is taken.
  chmod(dir.c_str(), 0700);
  const auto again = merl::named::objectFolder(ec);
  ASSERT_TRUE(again) << ec.message();
  EXPECT_NE(again->identity(), folder->identity());
  EXPECT_FALSE(ec);

  const fs::path other = root_ / "other";
  fs::create_directory(other);
  chmod(other.c_str(), 0755);
  merl::testing::ScopedEnv elsewhere("MERL_SHM_DIR", other.c_str());
  EXPECT_EQ(merl::named::objectDirectory(ec), fs::path());
  EXPECT_EQ(ec, std::errc::permission_denied);
}

// After the first check, the folder is had without a look at it: no mkdir, no lstat, no geteuid
// (they are refused here, and the folder is still had).
TEST_F(PrivateDirectory, LaterUsesMakeNoSystemCall) {
  const fs::path dir = root_ / "objects";
  merl::testing::ScopedEnv shm("MERL_SHM_DIR", dir.c_str());
  merl::testing::ChildProcess child([&] {
    std::error_code ec;
    if (merl::named::objectDirectory(ec) != dir || ec) return 1;
    if (!merl::testing::refuseSystemCalls(
            {SYS_mkdir, SYS_mkdirat, SYS_lstat, SYS_newfstatat, SYS_statx, SYS_geteuid}, EACCES))
      return 2;
    for (int use = 0; use < 3; ++use)
      if (merl::named::objectDirectory(ec) != dir || ec) return 3;
    if (merl::named::requireObjectDirectory() != dir) return 4;
    // The refusal is in place: a check made anew, of another folder, fails.
    merl::testing::ScopedEnv other("MERL_SHM_DIR", (root_ / "other").c_str());
    merl::named::objectDirectory(ec);
    return ec ? 0 : 5;
  });
  EXPECT_EQ(child.wait(), 0);
}

TEST_F(PrivateDirectory, EnvironmentFolderOfAnotherUserIsRefused) {
  if (geteuid() != 0) GTEST_SKIP() << "only root can give a folder to another user";
  const fs::path dir = root_ / "theirs";
  fs::create_directory(dir);
  chmod(dir.c_str(), 0700);
  ASSERT_EQ(chown(dir.c_str(), 65534, 65534), 0);
  merl::testing::ScopedEnv shm("MERL_SHM_DIR", dir.c_str());
  std::error_code ec;
  merl::named::objectDirectory(ec);
  EXPECT_EQ(ec, std::errc::permission_denied);
  EXPECT_THROW(merl::named::requireObjectDirectory(), merl::named::ObjectDirectoryError);
}

}  // namespace
