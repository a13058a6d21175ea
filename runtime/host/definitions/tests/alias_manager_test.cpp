#include "runtime/host/definitions/alias_manager.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <thread>
#include <vector>

#include "platform/base/merl_home.h"
#include "runtime/host/frame/ddm_global.h"
#include "runtime/host/frame/wvcc_exceptions.h"
#include "runtime/testing/error_log_file.h"
#include "runtime/testing/text_files.h"

namespace {

namespace fs = std::filesystem;
using wvcc::testing::messageLogCount;
using wvcc::testing::textFileContent;
using wvcc::testing::writeTextFile;

std::string server(const std::string& alias, const std::string& location) {
  return "DEFINE_SERVER SERVER_ALIAS_NAME(" + alias + ") REMOTE_LOCATION_NAME(" + location + ")\n";
}

class AliasManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = merl::merlHome() / "alias";
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  // The name of an RST file in the test directory, as a client would write it.
  std::string name(const std::string& file) const { return (dir_ / file).string(); }

  fs::path dir_;
  AliasManager manager_;
};

TEST(AliasManager, PrepareRstFileNameAddsTheExtensionToNamesWithout) {
  const struct {
    std::string name;
    std::string prepared;
  } cases[] = {
      {"orders", "orders.RST"},
      {"ORDERS.RST", "ORDERS.RST"},
      {"x.txt", "x.txt"},
      {"dir.d/orders", "dir.d/orders.RST"},
      {"../rst/Orders", "../rst/Orders.RST"},
      {"/home/u/.config/app.rst", "/home/u/.config/app.rst"},
  };
  for (const auto& c : cases) {
    std::string name = c.name;
    AliasManager::prepareRstFileName(name);
    EXPECT_EQ(name, c.prepared) << c.name;
  }
}

TEST_F(AliasManagerTest, OneFileUnderAnyCaseOfItsName) {
  writeTextFile(dir_ / "orders.RST", server("SRV1", "SYS1"));
  std::string location;
  manager_.requestRemLoc(name("orders"), "", location);  // an empty alias: the default
  EXPECT_EQ(location, "SYS1");

  // Held once: an edit on disk is not seen by the look-ups until the file is loaded again.
  writeTextFile(dir_ / "orders.RST", server("SRV1", "SYS2") + "\n");
  manager_.requestRemLoc(name("ORDERS.rst"), "SRV1", location);
  EXPECT_EQ(location, "SYS1");
  manager_.loadRstFile(name("Orders"));
  manager_.requestRemLoc(name("orders"), "SRV1", location);
  EXPECT_EQ(location, "SYS2");
}

TEST_F(AliasManagerTest, TheFileIsOpenedByItsNameOrOneDifferingOnlyInCase) {
  writeTextFile(dir_ / "lower.rst", server("SRV1", "LOWER"));
  writeTextFile(dir_ / "UPPER.RST", server("SRV1", "UPPER"));
  writeTextFile(dir_ / "sub" / "UPPER.RST", server("SRV1", "SUB"));
  writeTextFile(dir_ / "notes.txt", server("SRV1", "TXT"));
  const struct {
    std::string file;
    std::string location;
  } cases[] = {
      {"lower", "LOWER"},   {"LOWER.RST", "LOWER"}, {"upper", "UPPER"},
      {"sub/upper", "SUB"}, {"notes.txt", "TXT"},   {"NOTES.TXT", "TXT"},
  };
  for (const auto& c : cases) {
    std::string location;
    manager_.requestRemLoc(name(c.file), "", location);
    EXPECT_EQ(location, c.location) << c.file;
  }
}

TEST_F(AliasManagerTest, AMissingFileIsNotHeld) {
  std::string location;
  const std::string path = name("later.RST");  // the extension is added to a name without
  const int before = messageLogCount(186, path.c_str());
  EXPECT_THROW(manager_.loadRstFile(name("later")), WvccRstFileNotFound);
  EXPECT_THROW(manager_.requestRemLoc(name("later"), "SRV1", location), WvccRstFileNotFound);
  EXPECT_THROW(manager_.requestSetofAmFEntries(name("later")), WvccRstFileNotFound);
  EXPECT_EQ(messageLogCount(186, path.c_str()), before + 3);

  writeTextFile(dir_ / "later.RST", server("SRV1", "SYS1"));
  manager_.requestRemLoc(name("later"), "SRV1", location);
  EXPECT_EQ(location, "SYS1");

  // A held file that has gone: loading it again throws; it stays held with what was read.
  fs::remove(dir_ / "later.RST");
  EXPECT_THROW(manager_.loadRstFile(name("later")), WvccRstFileNotFound);
  manager_.requestRemLoc(name("later"), "SRV1", location);
  EXPECT_EQ(location, "SYS1");
}

TEST_F(AliasManagerTest, EntriesAreEditedAndSavedThroughTheManager) {
  writeTextFile(dir_ / "EDIT.RST", server("SRV1", "SYS1"));
  const std::string before = textFileContent(dir_ / "EDIT.RST");
  manager_.saveRstFile(name("EDIT"));  // never loaded: nothing happens
  EXPECT_EQ(textFileContent(dir_ / "EDIT.RST"), before);

  std::vector<AmServElem> servers = manager_.requestSetofAmSEntries(name("edit"));
  ASSERT_EQ(servers.size(), 1u);
  servers.push_back({"*TCP", "SRV2", "SYS2", ""});
  manager_.resetSetofAmSEntries(name("edit"), servers);
  manager_.resetSetofAmPEntries(name("edit"), {{"PGM", "LIB/PGM", "SRV2", ""}});
  manager_.resetAmCEntry(name("edit"), {"SRV2", "*CS", ""});
  manager_.resetAmNlssEntry(name("edit"), {"SRV1", "table"});
  manager_.saveRstFile(name("EDIT.RST"));

  AliasManager other;
  std::string program, location, lockLevel;
  other.requestRpnRloc(name("EDIT"), "PGM", program, location);
  EXPECT_EQ(program + " " + location, "LIB/PGM SYS2");
  other.requestCommitControlInfo(name("EDIT"), location, lockLevel);
  EXPECT_EQ(location + " " + lockLevel, "SYS2 *CS");
  other.requestNlssTableInfo(name("EDIT"), location);
  EXPECT_EQ(location, "SYS1");
  EXPECT_EQ(other.requestAmNlssEntry(name("EDIT")), (AmNlssElem{"SRV1", "table"}));
  EXPECT_EQ(other.requestSetofAmSEntries(name("EDIT")), servers);
}

TEST_F(AliasManagerTest, EveryKindOfAliasResolves) {
  writeTextFile(
      dir_ / "ALL.RST",
      server("SRV1", "SYS1") + server("SRV2", "SYS2") +
          "DEFINE_FILE FILE_ALIAS_NAME(F) REMOTE_FILE_NAME(L/F) SERVER_ALIAS_NAME(*CLIENT)\n"
          "DEFINE_DATAAREA DATAAREA_ALIAS_NAME(D) REMOTE_DATAAREA_NAME(L/D) "
          "SERVER_ALIAS_NAME(SRV2)\n"
          "DEFINE_USERSPACE USERSPACE_ALIAS_NAME(U) REMOTE_USERSPACE_NAME(L/U) "
          "SERVER_ALIAS_NAME(SRV2)\n");
  std::string remote, location;
  manager_.requestRfnRloc(name("ALL"), "F", remote, location);
  EXPECT_EQ(remote + " " + location, "L/F *CLIENT");
  manager_.requestRdnRloc(name("ALL"), "D", remote, location);
  EXPECT_EQ(remote + " " + location, "L/D SYS2");
  manager_.requestRunRloc(name("ALL"), "U", remote, location);
  EXPECT_EQ(remote + " " + location, "L/U SYS2");
  manager_.requestRfnRloc(name("ALL"), "ORDERS", remote, location);
  EXPECT_EQ(remote + " " + location, "ORDERS SYS1");
  EXPECT_EQ(manager_.requestSetofAmDEntries(name("ALL")).size(), 1u);
  EXPECT_EQ(manager_.requestSetofAmUEntries(name("ALL")).size(), 1u);
  EXPECT_EQ(manager_.requestAmCEntry(name("ALL")), AmCCtlElem{});
  EXPECT_EQ(!manager_, 0);
}

TEST_F(AliasManagerTest, ThreadsShareTheHeldFiles) {
  for (int i = 0; i < 4; ++i)
    writeTextFile(dir_ / ("F" + std::to_string(i) + ".RST"),
                  server("SRV", "SYS" + std::to_string(i)));
  std::vector<std::thread> threads;
  std::vector<int> wrong(8, 0);
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&, t] {
      for (int round = 0; round < 50; ++round) {
        const int i = (t + round) % 4;
        std::string location;
        manager_.requestRemLoc(name("f" + std::to_string(i)), "SRV", location);
        wrong[t] += location != "SYS" + std::to_string(i);
        if (round % 10 == 0) manager_.loadRstFile(name("F" + std::to_string(i)));
      }
    });
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(wrong, std::vector<int>(8, 0));
}

TEST(DdmGlobalAliasMgr, OneManagerForTheProcess) {
  AliasManager* manager = DdmGlobal::aliasMgr();
  ASSERT_NE(manager, nullptr);
  EXPECT_EQ(DdmGlobal::aliasMgr(), manager);
}

}  // namespace
