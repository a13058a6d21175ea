#include "runtime/host/definitions/ddm_rst_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "platform/base/merl_home.h"
#include "platform/registry/registry_values.h"
#include "runtime/host/frame/ddm_global.h"
#include "runtime/host/frame/wvcc_exceptions.h"
#include "runtime/host/network/server_protocol_table.h"
#include "runtime/testing/definition_file_saves.h"
#include "runtime/testing/error_log_file.h"
#include "runtime/testing/text_files.h"

namespace {

namespace fs = std::filesystem;
using wvcc::testing::kAnyInsert;
using wvcc::testing::messageLogCount;
using wvcc::testing::textFileContent;
using wvcc::testing::writeTextFile;

constexpr const char* kSharedTestDirectoryKey =
    "SOFTWARE\\NVK\\BRTK Client Server for ZR/600\\Lumora for RPG\\SharedTestDirectory";

// The current directory for the scope.
class ScopedDirectory {
 public:
  explicit ScopedDirectory(const fs::path& dir) : old_(fs::current_path()) {
    fs::current_path(dir);
  }
  ~ScopedDirectory() { fs::current_path(old_); }

 private:
  fs::path old_;
};

class DdmRstFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = merl::merlHome() / "rst";
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    unsetenv("LMRGDIR");
  }
  fs::path dir_;
};

constexpr const char* kSample =
    "// Order entry\r\n"
    "DEFINE_SERVER  SERVER_ALIAS_NAME(SRV1)   // the main host\r\n"
    "               REMOTE_LOCATION_NAME(SYS1)\r\n"
    "               NETWORK_PROTOCOL(*tcp)\r\n"
    "               TEXT(Order   host)\r\n"
    "DEFINE_SERVER SERVER_ALIAS_NAME(SRV2) REMOTE_LOCATION_NAME(SYS2) NETWORK_PROTOCOL(TCP)\n"
    "DEFINE_SERVER SERVER_ALIAS_NAME(SRV1) REMOTE_LOCATION_NAME(SYS9)\n"  // the first wins
    "DEFINE_SERVER SERVER_ALIAS_NAME(NOLOC) NETWORK_PROTOCOL(*TCP)\n"
    "DEFINE_FILE FILE_ALIAS_NAME(ORDERS) REMOTE_FILE_NAME(ORDLIB/ORDERS) SERVER_ALIAS_NAME(SRV1)\n"
    "DEFINE_FILE FILE_ALIAS_NAME (LOCAL) REMOTE_FILE_NAME(LOCAL) SERVER_ALIAS_NAME(*CLIENT)\n"
    "  LOCK_LEVEL(ignored) TEXT(first) TEXT(second)\n"
    "DEFINE_FILE FILE_ALIAS_NAME(NOSERVER) REMOTE_FILE_NAME(X)\n"
    "DEFINE_DATAAREA DATAAREA_ALIAS_NAME(DA) REMOTE_DATAAREA_NAME(LIB/DA) SERVER_ALIAS_NAME(SRV2)\n"
    "DEFINE_PROGRAM PROGRAM_ALIAS_NAME(PGM) REMOTE_PROGRAM_NAME(LIB/PGM) "
    "SERVER_ALIAS_NAME(*CLIENT)\n"
    "DEFINE_USERSPACE USERSPACE_ALIAS_NAME(US) REMOTE_USERSPACE_NAME(LIB/US) "
    "SERVER_ALIAS_NAME(SRV2)\n"
    "DEFINE_USER REMOTE_USER_NAME(JOE) REMOTE_LOCATION_NAME(SYS1)\n"
    "DEFINE_COMMITMENT_CONTROL SERVER_ALIAS_NAME(SRV2) LOCK_LEVEL(*CHG)\n"
    "DEFINE_NLSS_TABLE SERVER_ALIAS_NAME(SRV1) TEXT(sort)\n";

TEST_F(DdmRstFileTest, ReadsEveryKindOfEntry) {
  writeTextFile(dir_ / "ORDERS.RST", kSample);
  const int before110 = messageLogCount(110);
  const int before123 = messageLogCount(123);
  const int before195 = messageLogCount(195, "SRV1");
  DdmRstFile file((dir_ / "ORDERS.RST").string());
  file.loadDataFromFile();
  EXPECT_EQ(file.status(), 0);

  EXPECT_EQ(file.requestSetofAmSEntries(),
            (std::vector<AmServElem>{{"*TCP", "SRV1", "SYS1", "Order host"},
                                     {"*SNA", "SRV2", "SYS2", ""}}));
  EXPECT_EQ(file.requestSetofAmFEntries(),
            (std::vector<AmFileElem>{{"ORDERS", "ORDLIB/ORDERS", "SRV1", ""},
                                     {"LOCAL", "LOCAL", "*CLIENT", "second"}}));
  EXPECT_EQ(file.requestSetofAmDEntries(), (std::vector<AmDataElem>{{"DA", "LIB/DA", "SRV2", ""}}));
  EXPECT_EQ(file.requestSetofAmPEntries(),
            (std::vector<AmProgElem>{{"PGM", "LIB/PGM", "*CLIENT", ""}}));
  EXPECT_EQ(file.requestSetofAmUEntries(), (std::vector<AmUserElem>{{"US", "LIB/US", "SRV2", ""}}));
  EXPECT_EQ(file.requestAmCEntry(), (AmCCtlElem{"SRV2", "*CHG", ""}));
  EXPECT_EQ(file.requestAmNlssEntry(), (AmNlssElem{"SRV1", "sort"}));

  EXPECT_EQ(messageLogCount(110), before110 + 2);
  EXPECT_EQ(messageLogCount(123), before123 + 1);
  EXPECT_EQ(messageLogCount(195, "SRV1"), before195 + 1);

  // Every server entry records its protocol, the invalid and the duplicate ones too.
  ServerProtocolTable* protocols = DdmGlobal::serverProtocolTable();
  EXPECT_EQ(protocols->get("SYS1"), 1);
  EXPECT_EQ(protocols->get("SYS2"), 0);
  EXPECT_EQ(protocols->get("SYS9"), 0);
  EXPECT_EQ(protocols->get(""), 1);
}

TEST_F(DdmRstFileTest, AliasesResolveThroughTheirServersOrTheDefault) {
  writeTextFile(dir_ / "ORDERS.RST", kSample);
  DdmRstFile file((dir_ / "ORDERS.RST").string());
  file.loadDataFromFile();
  struct Case {
    const char* kind;
    const char* alias;
    const char* name;
    const char* location;
  };
  const Case cases[] = {
      {"server", "SRV2", "", "SYS2"},
      {"server", "", "", "SYS1"},  // the first valid server is the default
      {"server", "srv2", "", "SYS1"},
      {"file", "ORDERS", "ORDLIB/ORDERS", "SYS1"},
      {"file", "LOCAL", "LOCAL", "*CLIENT"},
      {"file", "UNDEFINED", "UNDEFINED", "SYS1"},
      {"dataarea", "DA", "LIB/DA", "SYS2"},
      {"program", "PGM", "LIB/PGM", "SYS1"},  // "*CLIENT" is no server: the default
      {"userspace", "US", "LIB/US", "SYS2"},
      {"userspace", "OTHER", "OTHER", "SYS1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.kind) + " " + c.alias);
    std::string name, location;
    const std::string kind = c.kind;
    if (kind == "server")
      file.requestRemLoc(c.alias, location);
    else if (kind == "file")
      file.requestRfnRloc(c.alias, name, location);
    else if (kind == "dataarea")
      file.requestRdnRloc(c.alias, name, location);
    else if (kind == "program")
      file.requestRpnRloc(c.alias, name, location);
    else
      file.requestRunRloc(c.alias, name, location);
    EXPECT_EQ(name, c.name);
    EXPECT_EQ(location, c.location);
  }
  std::string location, lockLevel;
  file.requestCommitControlInfo(location, lockLevel);
  EXPECT_EQ(location + " " + lockLevel, "SYS2 *CHG");
  file.requestNlssTableInfo(location);
  EXPECT_EQ(location, "SYS1");
}

TEST_F(DdmRstFileTest, WithoutAValidServerThereIsNoDefault) {
  writeTextFile(
      dir_ / "NODEF.RST",
      "DEFINE_SERVER SERVER_ALIAS_NAME(SRV1) NETWORK_PROTOCOL(*TCP)\n"
      "DEFINE_FILE FILE_ALIAS_NAME(F) REMOTE_FILE_NAME(LIB/F) SERVER_ALIAS_NAME(*CLIENT)\n"
      "DEFINE_PROGRAM PROGRAM_ALIAS_NAME(P) REMOTE_PROGRAM_NAME(LIB/P) "
      "SERVER_ALIAS_NAME(SRV1)\n"
      "DEFINE_COMMITMENT_CONTROL SERVER_ALIAS_NAME(SRV1)\n");
  DdmRstFile file((dir_ / "NODEF.RST").string());
  file.loadDataFromFile();
  EXPECT_TRUE(file.requestSetofAmSEntries().empty());

  const int before122 = messageLogCount(122);
  std::string name = "unchanged", location = "unchanged";
  try {
    file.requestRemLoc("SRV1", location);
    FAIL() << "no exception";
  } catch (const WvccNoDefaultServer& e) {
    EXPECT_EQ(e.errorId(), 122u);
  }
  EXPECT_THROW(file.requestRfnRloc("OTHER", name, location), WvccNoDefaultServer);
  EXPECT_THROW(file.requestRpnRloc("P", name, location), WvccNoDefaultServer);
  EXPECT_EQ(name + location, "unchangedunchanged") << "nothing is set when a look-up fails";
  EXPECT_EQ(messageLogCount(122), before122 + 3);

  // "*CLIENT" files need no server.
  file.requestRfnRloc("F", name, location);
  EXPECT_EQ(name + " " + location, "LIB/F *CLIENT");
  // An entry without its lock level is taken but not valid: no commitment control.
  EXPECT_EQ(file.requestAmCEntry(), (AmCCtlElem{"SRV1", "", ""}));
  std::string lockLevel = "x";
  file.requestCommitControlInfo(location, lockLevel);
  EXPECT_EQ(location + lockLevel, "");
}

TEST_F(DdmRstFileTest, AMissingFileThrows) {
  DdmRstFile file((dir_ / "GONE.RST").string());
  const int before = messageLogCount(186, (dir_ / "GONE.RST").c_str());
  try {
    file.loadDataFromFile();
    FAIL() << "no exception";
  } catch (const WvccRstFileNotFound& e) {
    EXPECT_EQ(e.errorId(), 186u);
  }
  EXPECT_THROW(file.load(), WvccRstFileNotFound);
  EXPECT_THROW(file.save(), WvccRstFileNotFound);
  EXPECT_THROW(file.isRstFileUnchanged(), WvccRstFileNotFound);
  EXPECT_EQ(messageLogCount(186, (dir_ / "GONE.RST").c_str()), before + 4);
  EXPECT_FALSE(fs::exists(dir_ / "GONE.RST")) << "save creates no file";
}

// The writer's layout, byte for byte, and what reads back from it.
TEST_F(DdmRstFileTest, WritesTheLayoutAndReadsItBack) {
  writeTextFile(dir_ / "OUT.RST", "// to be replaced\n");
  ::chmod((dir_ / "OUT.RST").c_str(), 0640);
  DdmRstFile file((dir_ / "OUT.RST").string());
  file.loadDataFromFile();
  file.resetSetofAmSEntries({{"*TCP", "SRV1", "SYS1", "Order host"}, {"*SNA", "SRV2", "SYS2", ""}});
  file.resetSetofAmFEntries({{"ORDERS", "ORDLIB/ORDERS", "SRV1", ""}});
  file.resetSetofAmDEntries({{"DA", "LIB/DA", "SRV2", "two\nlines"}});
  file.resetSetofAmPEntries({{"PGM", "LIB/PGM", "SRV1", "a (b) c"}});
  file.resetSetofAmUEntries({{"US", "LIB/US", "SRV1", "see http://host"}});
  file.resetAmCEntry(AmCCtlElem{"SRV1", "*ALL", "cc"});
  file.resetAmNlssEntry(AmNlssElem{"SRV2", ""});
  const int before231 = messageLogCount(231, "TEXT", "DEFINE_USERSPACE");
  file.saveDataToFile();
  EXPECT_EQ(messageLogCount(231, "TEXT", "DEFINE_USERSPACE"), before231 + 1);
  EXPECT_EQ(textFileContent(dir_ / "OUT.RST"),
            "DEFINE_SERVER  SERVER_ALIAS_NAME(SRV1)\n"
            "               REMOTE_LOCATION_NAME(SYS1)\n"
            "               NETWORK_PROTOCOL(*TCP)\n"
            "               TEXT(Order host)\n"
            "\n"
            "DEFINE_SERVER  SERVER_ALIAS_NAME(SRV2)\n"
            "               REMOTE_LOCATION_NAME(SYS2)\n"
            "               NETWORK_PROTOCOL(*SNA)\n"
            "               TEXT()\n"
            "\n"
            "DEFINE_FILE  FILE_ALIAS_NAME(ORDERS)\n"
            "             REMOTE_FILE_NAME(ORDLIB/ORDERS)\n"
            "             SERVER_ALIAS_NAME(SRV1)\n"
            "             TEXT()\n"
            "\n"
            "DEFINE_DATAAREA  DATAAREA_ALIAS_NAME(DA)\n"
            "                 REMOTE_DATAAREA_NAME(LIB/DA)\n"
            "                 SERVER_ALIAS_NAME(SRV2)\n"
            "                 TEXT(two lines)\n"
            "\n"
            "DEFINE_PROGRAM  PROGRAM_ALIAS_NAME(PGM)\n"
            "                REMOTE_PROGRAM_NAME(LIB/PGM)\n"
            "                SERVER_ALIAS_NAME(SRV1)\n"
            "                TEXT(a (b) c)\n"
            "\n"
            "DEFINE_USERSPACE  USERSPACE_ALIAS_NAME(US)\n"
            "                  REMOTE_USERSPACE_NAME(LIB/US)\n"
            "                  SERVER_ALIAS_NAME(SRV1)\n"
            "                  TEXT()\n"
            "\n"
            "DEFINE_COMMITMENT_CONTROL  SERVER_ALIAS_NAME(SRV1)\n"
            "                           LOCK_LEVEL(*ALL)\n"
            "                           TEXT(cc)\n"
            "\n"
            "DEFINE_NLSS_TABLE  SERVER_ALIAS_NAME(SRV2)\n"
            "                   TEXT()\n"
            "\n");
  struct stat status {};
  ASSERT_EQ(::stat((dir_ / "OUT.RST").c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0640u) << "the file keeps its mode";

  // The writer recorded the status before writing, so the next load reads the new file.
  EXPECT_EQ(file.isRstFileUnchanged(), 0);
  DdmRstFile reread((dir_ / "OUT.RST").string());
  reread.loadDataFromFile();
  EXPECT_EQ(reread.requestSetofAmSEntries(), file.requestSetofAmSEntries());
  EXPECT_EQ(reread.requestSetofAmFEntries(), file.requestSetofAmFEntries());
  EXPECT_EQ(reread.requestSetofAmDEntries(),
            (std::vector<AmDataElem>{{"DA", "LIB/DA", "SRV2", "two lines"}}));
  EXPECT_EQ(reread.requestSetofAmPEntries(), file.requestSetofAmPEntries());
  EXPECT_EQ(reread.requestSetofAmUEntries(),
            (std::vector<AmUserElem>{{"US", "LIB/US", "SRV1", ""}}));
  EXPECT_EQ(reread.requestAmCEntry(), file.requestAmCEntry());
  EXPECT_EQ(reread.requestAmNlssEntry(), file.requestAmNlssEntry());
  std::string location;
  reread.requestRemLoc("", location);
  EXPECT_EQ(location, "SYS1");
}

TEST_F(DdmRstFileTest, InvalidSingleEntriesAreNotWritten) {
  writeTextFile(dir_ / "OUT.RST", "");
  DdmRstFile file((dir_ / "OUT.RST").string());
  file.resetAmCEntry(AmCCtlElem{"SRV1", "", "no lock level"});
  file.resetAmNlssEntry(AmNlssElem{"", "no server"});
  file.save();
  EXPECT_EQ(textFileContent(dir_ / "OUT.RST"), "");
}

TEST_F(DdmRstFileTest, ReloadKeepsSingleEntriesTheFileNoLongerHas) {
  writeTextFile(dir_ / "CC.RST",
                "DEFINE_SERVER SERVER_ALIAS_NAME(SRV1) REMOTE_LOCATION_NAME(SYS1)\n"
                "DEFINE_COMMITMENT_CONTROL SERVER_ALIAS_NAME(SRV1) LOCK_LEVEL(*CS)\n"
                "DEFINE_NLSS_TABLE SERVER_ALIAS_NAME(SRV1)\n");
  DdmRstFile file((dir_ / "CC.RST").string());
  file.loadDataFromFile();
  writeTextFile(dir_ / "CC.RST",
                "DEFINE_SERVER SERVER_ALIAS_NAME(SRV2) REMOTE_LOCATION_NAME(SYS2)\n");
  file.loadDataFromFile();
  EXPECT_EQ(file.requestSetofAmSEntries().size(), 1u);
  EXPECT_EQ(file.requestAmCEntry(), (AmCCtlElem{"SRV1", "*CS", ""}));
  EXPECT_EQ(file.requestAmNlssEntry(), (AmNlssElem{"SRV1", ""}));
  // Its server is gone: the default server answers.
  std::string location, lockLevel;
  file.requestCommitControlInfo(location, lockLevel);
  EXPECT_EQ(location, "SYS2");
}

// A rewrite of the same size within the same second is still a change.
TEST_F(DdmRstFileTest, AnyRewriteIsSeenAsAChange) {
  const fs::path path = dir_ / "T.RST";
  writeTextFile(path, "DEFINE_SERVER SERVER_ALIAS_NAME(SRV1) REMOTE_LOCATION_NAME(SYSA)\n");
  DdmRstFile file(path.string());
  EXPECT_EQ(file.isRstFileUnchanged(), 0) << "never read";
  file.loadDataFromFile();
  EXPECT_EQ(file.isRstFileUnchanged(), 1);
  file.loadDataFromFile();  // unchanged: not read again

  struct stat before {};
  ASSERT_EQ(::stat(path.c_str(), &before), 0);
  std::ofstream(path, std::ios::binary | std::ios::in | std::ios::out)
      << "DEFINE_SERVER SERVER_ALIAS_NAME(SRV1) REMOTE_LOCATION_NAME(SYSB)\n";
  // The file system's clock may not have moved on: set a time in the same second, a few
  // nanoseconds apart.
  timespec times[2] = {before.st_atim, before.st_mtim};
  times[1].tv_nsec ^= 1;
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
  EXPECT_EQ(file.isRstFileUnchanged(), 0);
  file.loadDataFromFile();
  std::string location;
  file.requestRemLoc("SRV1", location);
  EXPECT_EQ(location, "SYSB");
}

// The files of a directory.
std::vector<std::string> filesIn(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename());
  return names;
}

TEST_F(DdmRstFileTest, ACrashOrAFullDiskDuringSaveLeavesTheOldFileWhole) {
  const fs::path path = dir_ / "SAVE.RST";
  const std::string old = "DEFINE_SERVER SERVER_ALIAS_NAME(SRV1) REMOTE_LOCATION_NAME(SYS1)\n";
  writeTextFile(path, old);
  auto save = [&] {
    DdmRstFile file(path.string());
    // Larger than a full disk takes.
    file.resetSetofAmSEntries({{"*SNA", "NEW", "SYSX", std::string(64 * 1024, 'x')}});
    file.save();
  };
  EXPECT_TRUE(wvcc::testing::saveKilledBeforeRename(save));
  EXPECT_EQ(textFileContent(path), old);

  const int before = messageLogCount(230, path.c_str(), kAnyInsert);
  EXPECT_TRUE(wvcc::testing::saveOnAFullDisk(save));
  EXPECT_EQ(messageLogCount(230, path.c_str(), kAnyInsert), before + 1);
  EXPECT_EQ(textFileContent(path), old);
  // The crash leaves its temporary file behind (hidden, never read); the full disk none.
  int temporary = 0;
  for (const std::string& name : filesIn(dir_)) temporary += name.rfind(".SAVE.RST.", 0) == 0;
  EXPECT_EQ(temporary, 1);
}

TEST_F(DdmRstFileTest, AFileThatCouldNotBeReadIsNotOverwritten) {
  // A directory in the file's place opens but fails to read.
  const fs::path path = dir_ / "BAD.RST";
  fs::create_directories(path / "inside");
  DdmRstFile file(path.string());
  const int before115 = messageLogCount(115);
  file.loadDataFromFile();
  EXPECT_EQ(file.status(), 1);
  EXPECT_EQ(messageLogCount(115), before115 + 1);
  file.resetSetofAmSEntries({{"*SNA", "SRV1", "SYS1", ""}});
  const int before233 = messageLogCount(233, path.c_str());
  file.save();
  EXPECT_EQ(messageLogCount(233, path.c_str()), before233 + 1);
  EXPECT_TRUE(fs::is_directory(path / "inside"));

  // A file that is there but cannot be opened gives no entries: saving would lose them all.
  const fs::path locked = dir_ / "LOCKED.RST";
  const std::string content = "DEFINE_SERVER SERVER_ALIAS_NAME(SRV1) REMOTE_LOCATION_NAME(SYS1)\n";
  writeTextFile(locked, content);
  const int beforeLocked = messageLogCount(233, locked.c_str());
  ::chmod(locked.c_str(), 0200);
  const int exitStatus = wvcc::testing::runBoundByFilePermissions([&] {
    DdmRstFile file(locked.string());
    file.loadDataFromFile();
    if (!file.requestSetofAmSEntries().empty()) return 1;  // it could be read after all
    file.resetSetofAmFEntries({{"ORDERS", "LIB/ORDERS", "SRV1", ""}});
    file.save();
    return 0;
  });
  ::chmod(locked.c_str(), 0600);
  EXPECT_EQ(exitStatus, 0);
  EXPECT_EQ(textFileContent(locked), content);
  EXPECT_EQ(messageLogCount(233, locked.c_str()), beforeLocked + 1);
}

TEST_F(DdmRstFileTest, SaveRefreshesOnlyCopiesThatExist) {
  const fs::path path = dir_ / "app" / "ORDERS.RST";
  writeTextFile(path, "");
  const fs::path lmrgdir = dir_ / "lmrg";
  const fs::path shared = dir_ / "shared";
  writeTextFile(dir_ / "app" / "RT_WIN32" / "orders.rst", "old copy");  // matched in any case
  fs::create_directories(dir_ / "app" / "RT_JAVA");                     // no copy there
  writeTextFile(lmrgdir / "TEST" / "ORDERS.RST", "old copy");
  writeTextFile(shared / "ORDERS.RST", "old copy");
  merl::registry::writeValue(kSharedTestDirectoryKey, "Data", shared.string());

  DdmRstFile file(path.string());
  file.resetSetofAmSEntries({{"*TCP", "SRV1", "SYS1", ""}});
  file.save();  // without LMRGDIR no copy is touched
  const std::string written = textFileContent(path);
  ASSERT_NE(written, "");
  EXPECT_EQ(textFileContent(dir_ / "app" / "RT_WIN32" / "orders.rst"), "old copy");

  setenv("LMRGDIR", lmrgdir.c_str(), 1);
  file.save();
  unsetenv("LMRGDIR");
  EXPECT_EQ(textFileContent(dir_ / "app" / "RT_WIN32" / "orders.rst"), written);
  EXPECT_FALSE(fs::exists(dir_ / "app" / "RT_JAVA" / "ORDERS.RST"));
  EXPECT_EQ(textFileContent(lmrgdir / "TEST" / "ORDERS.RST"), written);
  EXPECT_EQ(textFileContent(shared / "ORDERS.RST"), written);
}

TEST_F(DdmRstFileTest, AnOverlongSharedTestDirectoryIsNotUsed) {
  // A directory whose name is longer than the registry value may be.
  fs::path shared = dir_;
  for (int i = 0; i < 5; ++i) shared /= std::string(200, 'd');
  writeTextFile(shared / "ORDERS.RST", "old copy");
  merl::registry::writeValue(kSharedTestDirectoryKey, "Data", shared.string());
  writeTextFile(dir_ / "ORDERS.RST", "");
  setenv("LMRGDIR", (dir_ / "lmrg").c_str(), 1);
  DdmRstFile file((dir_ / "ORDERS.RST").string());
  file.save();
  unsetenv("LMRGDIR");
  EXPECT_EQ(textFileContent(shared / "ORDERS.RST"), "old copy");
}

TEST_F(DdmRstFileTest, NamesAreFoundInTheCurrentDirectoryThenAlongPath) {
  const fs::path work = dir_ / "work";
  const fs::path bin = dir_ / "bin";
  writeTextFile(work / "HERE.RST", "");
  writeTextFile(bin / "HERE.RST", "");
  writeTextFile(bin / "Mixed.Rst", "");
  writeTextFile(bin / "MIXED.RST", "");
  writeTextFile(bin / "THERE.RST", "");
  const std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
  setenv("PATH", ("/nonexistent::" + bin.string()).c_str(), 1);
  ScopedDirectory cwd(work);
  struct Case {
    std::string name;
    fs::path path;
  };
  const Case cases[] = {
      {"HERE.RST", work / "HERE.RST"},
      {"THERE.RST", bin / "THERE.RST"},
      {"there.rst", bin / "THERE.RST"},
      {"mixed.rst", bin / "MIXED.RST"},  // the alphabetically first of two
      {(bin / "there.RST").string(), bin / "THERE.RST"},
      {"NOWHERE.RST", work / "NOWHERE.RST"},
      {(dir_ / "none" / "X.RST").string(), dir_ / "none" / "X.RST"},
  };
  for (const Case& c : cases) {
    DdmRstFile file(c.name);
    EXPECT_EQ(file.locateInputFile(), c.path.string()) << c.name;
  }
  setenv("PATH", oldPath.c_str(), 1);
}

TEST_F(DdmRstFileTest, AnUnknownCurrentDirectoryGivesAnEmptyExePath) {
  const fs::path gone = dir_ / "gone";
  fs::create_directories(gone);
  ScopedDirectory cwd(gone);
  fs::remove(gone);
  const int before = messageLogCount(108, "DosQueryModuleName");
  EXPECT_EQ(DdmRstFile::getExePath(), "");
  EXPECT_EQ(messageLogCount(108, "DosQueryModuleName"), before + 1);
}

TEST_F(DdmRstFileTest, CopiesCompareByName) {
  writeTextFile(dir_ / "A.RST", "DEFINE_SERVER SERVER_ALIAS_NAME(S) REMOTE_LOCATION_NAME(L)\n");
  DdmRstFile a((dir_ / "A.RST").string());
  a.loadDataFromFile();
  DdmRstFile copy = a;
  EXPECT_TRUE(copy == a);
  EXPECT_EQ(copy.requestSetofAmSEntries(), a.requestSetofAmSEntries());
  EXPECT_EQ(copy.isRstFileUnchanged(), 1) << "the file status is copied";
  DdmRstFile b((dir_ / "B.RST").string());
  EXPECT_TRUE(a < b);
  EXPECT_FALSE(a == b);
}

}  // namespace
