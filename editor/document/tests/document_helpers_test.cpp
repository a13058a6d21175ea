// The shared document helpers, command W and the command-shell log against the stand-in editor,
// on real files in a fresh directory.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "editor/document/document_helpers.h"
#include "editor/document/document_info.h"
#include "editor/messages/settings_messages.h"
#include "editor/tests/extension_fixture.h"
#include "platform/testing/without_file_override.h"
#include "utility/settings/merl_profile.h"

namespace merl::extension {
namespace {

namespace fs = std::filesystem;
using testing::issued;

class DocumentHelpersTest : public testing::ExtensionTest {};

TEST_F(DocumentHelpersTest, TmpFilenameTakesTheNextFreeNumberAndAKnownExtension) {
  std::ofstream(dir_ / "Q0000001.GET") << "";
  struct Case {
    const char* extension;
    std::string directory;
    std::string expected;
  } const cases[] = {
      {"GET", dir_.string(), (dir_ / "Q0000002.GET").string()},
      {"GET", dir_.string() + "/", (dir_ / "Q0000003.GET").string()},
      {"LONG", dir_.string(), (dir_ / "Q0000001.TMP").string()},
      {"", dir_.string(), (dir_ / "Q0000002.TMP").string()},
  };
  for (const Case& c : cases) {
    const std::string name = tmpFilename(c.extension, c.directory.c_str());
    EXPECT_EQ(name, c.expected) << c.extension << " in " << c.directory;
    EXPECT_TRUE(fs::is_regular_file(name));
    EXPECT_EQ(fs::file_size(name), 0u);
  }
  // No directory: the temporary directory (MERLTMPDIR).
  EXPECT_EQ(tmpFilename("BRW"), (dir_ / "Q0000001.BRW").string());
  EXPECT_FALSE(fs::exists(dir_ / "Q0000000.GET"));
}

TEST_F(DocumentHelpersTest, TmpFilenameFailsAtOnceWhereNothingCanBeCreated) {
  try {
    tmpFilename("GET", (dir_ / "missing").c_str());
    FAIL() << "no exception";
  } catch (const IException& e) {
    EXPECT_EQ(e.text(), "tmpFilename: open failed");
  }
  const merl::testing::WithoutFileOverride obeyPermissions;
  ASSERT_TRUE(obeyPermissions.holds());
  fs::create_directory(dir_ / "locked");
  fs::permissions(dir_ / "locked", fs::perms::owner_read | fs::perms::owner_exec);
  EXPECT_THROW(tmpFilename("GET", (dir_ / "locked").c_str()), IException);
  fs::permissions(dir_ / "locked", fs::perms::owner_all);
}

TEST_F(DocumentHelpersTest, CheckLocalFileNameAnswersWithoutChangingAnything) {
  std::ofstream(dir_ / "there.txt") << "keep";
  struct Case {
    std::string name;
    int write;
    int expected;
  } const cases[] = {
      {"\"\"", 1, 0},
      {"", 0, -1},
      {(dir_ / "new.txt").string(), 1, 0},
      {(dir_ / "there.txt").string(), 1, 1},
      {(dir_ / "there.txt").string(), 0, 1},
      {(dir_ / "wild?.txt").string(), 0, -1},
      {(dir_ / "*").string(), 0, -1},
      {(dir_ / "missing/new.txt").string(), 0, -1},
      {std::string(PATH_MAX, 'a'), 0, -1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(checkLocalFileName(c.name, c.write), c.expected) << c.name << " " << c.write;
  EXPECT_FALSE(fs::exists(dir_ / "new.txt")) << "the probe is removed";
  std::ifstream kept(dir_ / "there.txt");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "keep");

  const merl::testing::WithoutFileOverride obeyPermissions;
  ASSERT_TRUE(obeyPermissions.holds());
  fs::permissions(dir_ / "there.txt", fs::perms::owner_read);
  EXPECT_EQ(checkLocalFileName((dir_ / "there.txt").string(), 1), -1);
  EXPECT_EQ(checkLocalFileName((dir_ / "there.txt").string(), 0), 1);
}

TEST_F(DocumentHelpersTest, FileDateTextGivesMonthDayYearTimeAndSize) {
  const fs::path file = dir_ / "dated.txt";
  std::ofstream(file) << "12345";
  std::tm local{};
  local.tm_year = 2023 - 1900;
  local.tm_mon = 2;
  local.tm_mday = 4;
  local.tm_hour = 17;
  local.tm_min = 6;
  local.tm_sec = 9;
  local.tm_isdst = -1;
  const timespec times[2] = {{std::mktime(&local), 0}, {std::mktime(&local), 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
  EXPECT_EQ(fileDateText(file.string()), " = 03/04/2023 17:06:09 5");
  EXPECT_EQ(fileDateText((dir_ / "none").string()), "Not found");
}

TEST_F(DocumentHelpersTest, DisplayNamesQuoteOnlyALocalPathWithABlank) {
  DocumentInfo host;
  host.setFlag(DocumentInfo::kHost, true);
  host.system = "SYS1";
  host.member = "QGPL/QRPGSRC(PAYROLL)";
  DocumentInfo part = host;
  part.setFlag(DocumentInfo::kPart, true);
  part.part = "PRJ/GRP/TYPE/NAME";
  DocumentInfo blank;
  blank.localPath = "/work/my file.txt";
  DocumentInfo plain;
  plain.localPath = "/work/file.txt";
  struct Case {
    const DocumentInfo* info;
    bool quote;
    std::string expected;
  } const cases[] = {
      {&host, true, "<SYS1>QGPL/QRPGSRC(PAYROLL)"}, {&part, true, "<SYS1/PJM>PRJ/GRP/TYPE/NAME"},
      {&blank, true, "\"/work/my file.txt\""},      {&blank, false, "/work/my file.txt"},
      {&plain, true, "/work/file.txt"},
  };
  for (const Case& c : cases) EXPECT_EQ(documentDisplayName(*c.info, c.quote), c.expected);
}

TEST_F(DocumentHelpersTest, ReloadAndHostQuestionActOnTheRecordsKind) {
  openDocument("local.txt");
  EXPECT_EQ(call("W"), 0) << "no record";
  EXPECT_EQ(call("U  other.txt"), 0);
  commands();
  DocumentInfo record;
  record.localPath = (dir_ / "local.txt").string();
  editor_.current()->fileData = &record;
  std::ofstream(dir_ / "other.txt") << "other\n";
  EXPECT_EQ(call(("U  " + (dir_ / "other.txt").string()).c_str()), 0);
  EXPECT_EQ(commands(), std::vector<std::string>{issued("LXKDIT LOAD", (dir_ / "other.txt").string())});
  EXPECT_EQ(call("W"), 0);
  record.setFlag(DocumentInfo::kHost, true);
  EXPECT_EQ(call("W"), 1);
  EXPECT_EQ(call("U x"), 0);
  EXPECT_TRUE(commands().empty()) << "a host member is not reloaded";
  editor_.current()->fileData = nullptr;
}

TEST_F(DocumentHelpersTest, EditorSettingIsStoredOrRemoved) {
  MERLProfile store(kApplicationSettings, kProfileFile, 0);
  editor_.run("SET GLOBAL.FIELDS 1 5");
  saveEditorSetting(handle(), store, "GLOBAL.FIELDS");
  EXPECT_EQ(store.textWithKey("GLOBAL.FIELDS", kEditorSettings), "1 5");
  editor_.run("SET GLOBAL.FIELDS");
  saveEditorSetting(handle(), store, "GLOBAL.FIELDS");
  EXPECT_FALSE(store.containsKey("GLOBAL.FIELDS", kEditorSettings));
}

// The command-shell log.
class ShellLogTest : public testing::ExtensionTest {
 protected:
  void SetUp() override {
    ExtensionTest::SetUp();
    state().firstCall = false;  // the transcripts then hold the command's own work only
  }
  const editor::Document* shell() {
    for (const auto& document : editor_.documents())
      if (document->name == "Command Shell Log")
        return document.get();
    return nullptr;
  }
  static constexpr char kName[] = "\"Command Shell Log\"";
};

TEST_F(ShellLogTest, BareLetterCreatesAndShowsTheDocumentWithoutASystem) {
  EXPECT_EQ(call("D"), 0);
  const std::vector<std::string> first = commands();
  ASSERT_GE(first.size(), 5u);
  EXPECT_EQ(first[0], issued("GODOC FIND", kName));
  EXPECT_EQ(first[1], issued("LXKDIT LX", std::string(kName) + " /NFL /DT SHL"));
  EXPECT_EQ(first[2], issued("SET RECORDING", "OFF"));
  EXPECT_EQ(first.back(), issued("SSHOW", ""));
  for (const std::string& c : first) EXPECT_EQ(c.find("CMD H"), std::string::npos) << c;
  EXPECT_EQ(call("D"), 0);
  EXPECT_EQ(commands(), (std::vector<std::string>{issued("GODOC FIND", kName), issued("SSHOW", "")}))
      << "found the second time";
}

TEST_F(ShellLogTest, TwoWordsRunTheCommandOnTheSystem) {
  EXPECT_EQ(call("D sys1 \"DSPLIB  QGPL\""), 0);
  const std::vector<std::string> done = commands();
  EXPECT_EQ(done.front(), issued("GODOC NOACT FIND", kName));
  EXPECT_EQ(done[1], issued("SET WINDOWSHOW", "USER"));
  EXPECT_EQ(done[done.size() - 2], issued("CMD H", "SYS1"));
  EXPECT_EQ(done.back(), issued("CMD E", "DSPLIB  QGPL"));
  EXPECT_EQ(state().currentSystem, "SYS1");

  // A failing CMD H still sets the system, and runs nothing.
  editor_.answerNext("CMD H", 2);
  EXPECT_EQ(call("D ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 CMD"), 2);
  const std::vector<std::string> failed = commands();
  EXPECT_EQ(failed.back(), issued("CMD H", "ABCDEFGHIJKLMNOPQRSTUVWXYZ01234"));
  EXPECT_EQ(state().currentSystem, "ABCDEFGHIJKLMNOPQRSTUVWXYZ01234");
}

TEST_F(ShellLogTest, ThreeWordsFillTheDocumentFromTheLogFileAndAppendTheCommand) {
  const fs::path log = dir_ / "list.log";
  std::ofstream(log, std::ios::binary) << "first\r\n\r\nlast";
  EXPECT_EQ(call(("D SYS1 \"CALL PGM\" " + log.string()).c_str()), 0);
  EXPECT_FALSE(fs::exists(log)) << "deleted after reading";
  const editor::Document* document = shell();
  ASSERT_NE(document, nullptr);
  std::vector<std::string> rows;
  for (const auto& line : document->lines)
    rows.push_back(line.text + "|" + line.lineClass + "|" + line.fonts);
  EXPECT_EQ(rows, (std::vector<std::string>{"CALL PGM|DATA COMMAND|CCCCCCCC", "first|DATA LOG|LLLLL",
                                            "|DATA LOG|", "last|DATA LOG|LLLL"}));

  // A blank command and a blank file name count as absent.
  commands();
  EXPECT_EQ(call("D SYS1 \"  \" \" \""), 0);
  const std::vector<std::string> blank = commands();
  EXPECT_EQ(blank.back(), issued("CMD E", ""));
  for (const std::string& c : blank) EXPECT_EQ(c.find("INSERT"), std::string::npos) << c;
}

}  // namespace
}  // namespace merl::extension
