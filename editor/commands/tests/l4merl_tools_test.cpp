// The tool and housekeeping commands in this process against the stand-in editor, with the
// programs they start recording on PATH and no host alias active (the daemon counts as running
// but cannot be reached).

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "editor/commands/housekeeping_commands.h"
#include "editor/commands/tool_commands.h"
#include "editor/document/document_helpers.h"
#include "editor/document/document_info.h"
#include "editor/messages/menus.h"
#include "editor/messages/settings_messages.h"
#include "editor/tests/extension_fixture.h"
#include "editor/tests/program_recorder.h"
#include "outside/KTXWMN40/ktxwmn40.h"
#include "platform/base/merl_home.h"
#include "platform/profile/named_profile.h"
#include "platform/testing/trace_file.h"
#include "platform/ui/help_window.h"
#include "request/testing/unreachable_daemon.h"
#include "utility/settings/merl_profile.h"
#include "utility/environment/util_env.h"

namespace merl::extension {
namespace {

namespace fs = std::filesystem;
using testing::issued;
using testing::Started;
using Words = std::vector<std::string>;
using Commands = std::vector<std::string>;

class ToolCommandsTest : public testing::ExtensionTest {
 protected:
  void SetUp() override {
    ExtensionTest::SetUp();
    fs::create_directories(installation_ / "SYSTEM");
    call("Z none");  // a completed command: no set-up from now on
    commands();
  }
  void TearDown() override {
    if (editor_.current()) editor_.current()->fileData = nullptr;
    ExtensionTest::TearDown();
  }

  // Opens a document whose record is `record` (kept by the test).
  void openWithRecord(DocumentInfo& record) {
    openDocument("current.txt");
    editor_.current()->fileData = &record;
    commands();
  }

  Started inSystem(std::string program, Words arguments) const {
    return {std::move(program), std::move(arguments), fs::canonical(installation_ / "SYSTEM")};
  }

  static DocumentInfo local(const std::string& path, const std::string& type) {
    DocumentInfo info;
    info.system = "LOCAL";
    info.localPath = path;
    info.sourceType = type;
    return info;
  }
  static DocumentInfo member(const std::string& text, const std::string& type) {
    DocumentInfo info;
    info.system = "SYS1";
    info.member = text;
    info.sourceType = type;
    info.localPath = "/tmp/Q0000001.600";
    info.setFlag(DocumentInfo::kHost, true);
    return info;
  }

  request::testing::UnreachableDaemon daemon_;
  testing::ProgramRecorder programs_{
      dir_, {"KTXLGEN", "MERLDBG2", "MERLDSU", "DOCVU", "KTXCSVRD", "7", "xdg-open"}};
};

TEST_F(ToolCommandsTest, BuildToolAndDebuggerArgumentsForEachKindOfDocument) {
  const DocumentInfo java = local("/src/pkg/Hello.java", "JAVA");
  const DocumentInfo blank = local("/src/my pkg/Hello.java", "JAVA");
  const DocumentInfo lowerJava = local("/src/pkg/Mixed.JAVA", "java");
  const DocumentInfo c = local("/src/a.c", "");
  const DocumentInfo rpg = member("QGPL/QRPGSRC(PAYROLL)", "RPGLE");
  const DocumentInfo hostJava = member("MYLIB/QJAVASRC(HELLO)", "JAVA");
  const DocumentInfo badMember = member("QGPL/QRPGSRC", "RPGLE");
  const DocumentInfo quotes = local("/src/a\" \"/C\" \"b.c", "C");
  const struct {
    const DocumentInfo& record;
    const char* command;
    const char* program;
    Words arguments;
  } cases[] = {
      {java, "5", "KTXLGEN", {"<>/src/pkg/Hello.class", "/ST", "JAVA", "/A", "CRTJVAPGM"}},
      {java,
       "6",
       "KTXLGEN",
       {"<>/src/pkg/Hello.class", "/ST", "JAVA", "/P", "N", "/A", "CRTJVAPGM"}},
      {java, "7", "KTXLGEN", {"<>/src/pkg/Hello.class", "/ST", "JAVA", "/A", "RUNJVA"}},
      {java, "8", "KTXLGEN", {"<>/src/pkg/Hello.class", "/ST", "JAVA", "/P", "N", "/A", "RUNJVA"}},
      {java, "2", "KTXLGEN", {"/src/pkg/Hello.java", "/ST", "JAVA"}},
      {java, "3", "KTXLGEN", {"/src/pkg/Hello.java", "/ST", "JAVA", "/P", "N"}},
      {blank, "5", "KTXLGEN", {"<>/src/my pkg/Hello.class", "/ST", "JAVA", "/A", "CRTJVAPGM"}},
      {blank, "2", "KTXLGEN", {"/src/my pkg/Hello.java", "/ST", "JAVA"}},
      {lowerJava, "7", "KTXLGEN", {"<>/src/pkg/Mixed.class", "/ST", "java", "/A", "RUNJVA"}},
      {c, "5", "KTXLGEN", {"/src/a.c", "/A", "CRTPGM"}},
      // A name's quotes and blanks stay inside its one argument.
      {quotes, "2", "KTXLGEN", {"/src/a\" \"/C\" \"b.c", "/ST", "C"}},
      {rpg,
       "8",
       "KTXLGEN",
       {"<SYS1>QGPL/QRPGSRC(PAYROLL)", "/ST", "RPGLE", "/P", "N", "/A", "UPDPGM"}},
      {hostJava, "5", "KTXLGEN", {"<SYS1>MYLIB/QJAVASRC(HELLO)", "/ST", "JAVA", "/A", "CRTJVAPGM"}},
      {rpg, "4", "MERLDBG2", {"/SRV", "SYS1", "/LIB", "QGPL", "/MBR", "PAYROLL", "/PROMPT", "Y"}},
      {rpg, "0", "MERLDBG2", {"/SRV", "SYS1", "/LIB", "QGPL", "/MBR", "PAYROLL", "/PROMPT", "N"}},
      // A member text that does not split gives empty names, not left-overs of the check.
      {badMember, "4", "MERLDBG2", {"/SRV", "SYS1", "/LIB", "", "/MBR", "", "/PROMPT", "Y"}},
      {c, "0", "MERLDBG2", {"/PROMPT", "Y"}},
      // Only LOCAL is active: no server for the class.
      {java, "0", "MERLDBG2", {"/PROMPT", "Y"}},
  };
  for (const auto& c : cases) {
    DocumentInfo record = c.record;
    openWithRecord(record);
    EXPECT_EQ(call(c.command), 0) << c.command << " " << record.localPath;
    EXPECT_EQ(programs_.next(), inSystem(c.program, c.arguments))
        << c.command << " " << documentName(record);
    EXPECT_TRUE(commands().empty());
  }
}

TEST_F(ToolCommandsTest, DebuggerArgumentsAreCutAt259Characters) {
  DocumentInfo record = member("QGPL/QRPGSRC(PAYROLL)", "RPGLE");
  record.system = std::string(300, 'S');  // longer than a record takes: only to see the cut
  EXPECT_EQ(debuggerArguments(record, '4', {}), (Words{"/SRV", record.system.substr(0, 254)}));
  record.system = std::string(249, 'S');
  EXPECT_EQ(debuggerArguments(record, '4', {}), (Words{"/SRV", record.system, "/LIB"}))
      << "a blank and four characters fill the room";
  DocumentInfo java = local("/src/pkg/Hello.java", "JAVA");
  EXPECT_EQ(debuggerArguments(java, '0', {"LOCAL", "SYS1"}),
            (Words{"/SRV", "SYS1", "/CLASS", "Hello", "/PROMPT", "N"}));
  java.localPath = "/src/pkg.d/Hello";
  EXPECT_EQ(debuggerArguments(java, '0', {"LOCAL", "SYS1"}), (Words{"/PROMPT", "Y"}))
      << "no full stop";
}

TEST_F(ToolCommandsTest, ProgramsStartedByNameWithTheRestOfTheText) {
  const struct {
    const char* command;
    Started started;
  } cases[] = {
      {"}  KTXGS600.INF 220 ", inSystem("DOCVU", {"KTXGS600.INF", "220"})},
      {"_ MERLDSU a \"b c\"", inSystem("MERLDSU", {"a", "b c"})},
      {"_ 007", inSystem("7", {})},
      {"J", {"KTXCSVRD", {}, fs::current_path()}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(call(c.command), 0) << c.command;
    EXPECT_EQ(programs_.next(), c.started) << c.command;
  }
}

TEST_F(ToolCommandsTest, DesignerQuitsTheDocumentFirstAndGetsItsQuotedName) {
  editor_.setExtension(LScompCall);  // QUIT closes the document through command C
  openDocument("with blank.dds");
  auto* record = new DocumentInfo(local("/src/my pkg/with blank.dds", "DSPF"));
  editor_.current()->fileData = record;  // freed by command C
  commands();
  EXPECT_EQ(call("&"), 0);
  EXPECT_EQ(programs_.next(), inSystem("MERLDSU", {"/src/my pkg/with blank.dds"}));
  const Commands issuedNow = commands();
  EXPECT_NE(std::find(issuedNow.begin(), issuedNow.end(), issued("QUIT", "")), issuedNow.end());
  EXPECT_EQ(editor_.current(), nullptr);
}

TEST_F(ToolCommandsTest, WithoutARecordOrAProgramNothingStartsAndOnlyTheToolsSayOne) {
  openDocument("plain.txt");
  commands();
  for (const char* command : {"5", "4", "&", "\""}) EXPECT_EQ(call(command), 0) << command;
  EXPECT_TRUE(commands().empty());
  DocumentInfo record = local("/src/pkg/Hello.java", "JAVA");
  editor_.current()->fileData = &record;
  for (const char* program : {"KTXLGEN", "MERLDBG2", "DOCVU"}) programs_.remove(program);
  EXPECT_EQ(call("5"), 1);
  EXPECT_EQ(call("4"), 1);
  EXPECT_EQ(call("} x"), 0);
  EXPECT_EQ(call("_ merl-no-such-program"), 0);
  // The first start that records is the one after them all.
  EXPECT_EQ(call("_ MERLDSU last"), 0);
  EXPECT_EQ(programs_.next(), inSystem("MERLDSU", {"last"}));
}

TEST_F(ToolCommandsTest, WebPagesThroughTheDesktopOpener) {
  fs::create_directories(installation_ / "JAVA");
  std::ofstream(installation_ / "JAVA" / "README.HTM") << "<html/>";
  const std::string opener = "xdg-open";
  const std::string firstPage = "https://www.nvk.example/ad/lurpg";  // the product's page 1
  const struct {
    const char* command;
    std::string shown;
  } cases[] = {
      {">", firstPage},
      {">  ", firstPage},
      {"> index.html ", installation_.string() + "/index.html"},
      {"> tour", installation_.string() + "/tour"},
      {"> www.example.org", "www.example.org"},
      {"> docs/a.html", "docs/a.html"},
      {"> C:x.htm", "C:x.htm"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(call(c.command), 0) << c.command;
    const auto started = programs_.next();
    ASSERT_TRUE(started) << c.command;
    EXPECT_EQ(started->program, opener);
    EXPECT_EQ(started->arguments, Words{c.shown}) << c.command;
  }
}

TEST_F(ToolCommandsTest, F4TakesTheCommandFontFromTheCurrentLine) {
  const struct {
    const char* content;
    const char* fonts;
    const char* system;
    Commands expected;
  } cases[] = {
      {"DSPLIB QGPL", "CCCCCCCCCCC", "LOCAL", {issued("CMD E", "DSPLIB QGPL")}},
      {"DSPLIB QGPL", "CCCCCCCCCCC", "SYS1", {issued("CMD E", "?DSPLIB QGPL")}},
      {"?WRKOBJ X", "CCCCCCCCC", "SYS1", {issued("CMD E", "?WRKOBJ X")}},
      {"> ls -l  ", "llcccccll", "LOCAL", {issued("CMD E", "ls -l")}},
      {"hello", "LLLLL", "SYS1", {issued("CMD E", "?")}},
      {"hello", "", "LOCAL", {issued("CMD E", "")}},
      {"hello", "LLLLL", "", {issued("CMD E", "?")}},
      {"> DSPLIB X",
       "LL!CCCCCCC",
       "SYS1",
       {issued("SET CONTENT", "> "), issued("SET FONTS", "LL"), issued("CMD E", "?DSPLIB X")}},
      {"ab", "LCCCCCCC", "LOCAL", {issued("CMD E", "b")}},
      {"ab", "LLLC", "LOCAL", {issued("CMD E", "")}},
      {"ab",
       "LLL!",
       "LOCAL",
       {issued("SET CONTENT", "ab"), issued("SET FONTS", "LLL"), issued("CMD E", "")}},
      {"xy", "LL", "LOCAL", {issued("CMD E", "")}},
  };
  openDocument("f4.txt");
  for (const auto& c : cases) {
    state().currentSystem = c.system;
    editor_.run(std::string("SET CONTENT ") + c.content);
    editor_.run(std::string("FONTS ") + c.fonts);
    commands();
    EXPECT_EQ(call("1"), 0);
    EXPECT_EQ(commands(), c.expected) << c.content << " / " << c.fonts;
  }
  editor_.run("SET PROFILE SHL");
  commands();
  EXPECT_EQ(call("1"), 0);
  EXPECT_TRUE(commands().empty()) << "the command-shell document";
}

TEST_F(ToolCommandsTest, EditorRequestsAndTheCurrentSystem) {
  const std::string view = std::to_string(EditQueryCurrentView(handle()));
  DocumentInfo record = local("/src/a.txt", "TXT");
  record.description = "Payroll run";
  openWithRecord(record);
  const std::string longName(40, 'S');
  const struct {
    std::string command;
    Commands expected;
    std::string system;
  } cases[] = {
      {"\"", {issued("SET DOCVAR.DESCRIPTION", "Payroll run")}, "BEFORE"},
      {"9", {issued("MISC RESEQOPT", view)}, "BEFORE"},
      {"y", {issued("MISC ASAVDLG", view)}, "BEFORE"},
      {"E abc ", {issued("LIST SHOWFIND", " abc ")}, "BEFORE"},
      {"<  SYS2", {issued("CMD H", "SYS2")}, "SYS2"},
      {"< " + longName, {issued("CMD H", longName)}, longName.substr(0, 31)},
      {"FIELDS on", {issued("SET GLOBAL.FIELDS", "ON")}, "BEFORE"},
      {"fields OFF", {issued("SET GLOBAL.FIELDS", "OFF"), issued("SET", "FIELDS")}, "BEFORE"},
      {"FIELDS maybe", {}, "BEFORE"},
      {"FIELDS", {}, "BEFORE"},
  };
  for (const auto& c : cases) {
    state().currentSystem = "BEFORE";
    EXPECT_EQ(call(c.command.c_str()), 0) << c.command;
    EXPECT_EQ(commands(), c.expected) << c.command;
    EXPECT_EQ(state().currentSystem, c.system) << c.command;
  }
  // The editor's answers of the dialogs and the find list are the commands' results.
  editor_.answerNext("MISC RESEQOPT", 5);
  EXPECT_EQ(call("9"), 5);
  editor_.answerNext("MISC ASAVDLG", 6);
  EXPECT_EQ(call("Y"), 6);
  editor_.answerNext("LIST SHOWFIND", 7);
  EXPECT_EQ(call("E"), 7);
}

TEST_F(ToolCommandsTest, LogoShownByAnyOtherWordFirstOfAllWithZero) {
  merl::testing::TraceFile trace("l4merl-logo.txt");
  const std::string view = std::to_string(EditQueryCurrentView(handle()));
  resetExtensionState();  // firstCall set again
  EXPECT_EQ(call("F"), 0);
  EXPECT_EQ(call("f FIELDS ON"), 0);
  EXPECT_EQ(call("FIELDS ON"), 0);
  EXPECT_EQ(trace.startingWith("AdeLogo"),
            (Words{"AdeLogo 0 " + view + " V3R1M0", "AdeLogo 1 " + view + " V3R1M0"}));
}

TEST_F(ToolCommandsTest, HelpPanelShownInTheSlotsWindow) {
  fs::create_directories(dir_ / "help");
  std::ofstream(dir_ / "help" / "A.HLP") << "";
  editor_.run("SET PATH.HELP " + (dir_ / "help").string());
  EXPECT_EQ(call("{ 3 A.HLP 16200"), 0);
  const ui::HelpWindow* window = state().helpSlots[2].window.get();
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->libraries(), "A.HLP");
  EXPECT_EQ(window->panel(), 16200u);
  EXPECT_TRUE(window->visible());
  for (const char* command : {"{ 8 A.HLP 1", "{ 4294967299 A.HLP 1", "{ 2 B.HLP 1", "{"})
    EXPECT_EQ(call(command), 0) << command;
  for (std::size_t slot = 0; slot < kHelpSlots; ++slot)
    EXPECT_EQ(state().helpSlots[slot].window != nullptr, slot == 2) << slot;
}

class ServiceInformationTest : public ToolCommandsTest {
 protected:
  void SetUp() override {
    ToolCommandsTest::SetUp();
    forgetEditorPath();
  }
  void TearDown() override {
    forgetEditorPath();
    ToolCommandsTest::TearDown();
  }
  static void forgetEditorPath() {
    NamedProfile profile(kEditorPathProfile);
    if (profile.containsKey(kEditorPathKey, kEditorPathApplication))
      profile.removeKey(kEditorPathKey, kEditorPathApplication);
    MERLProfile root(nullptr, kProfileFile, 0);
    if (root.containsKey(kEditorPathKey, "Environment"))
      root.removeKey(kEditorPathKey, "Environment");
  }
  // The lines of the libraries in `dir`, as the command shows them.
  static Commands libraryLines(const std::string& installation) {
    Commands lines;
    for (const char* name : kServiceLibraries) {
      const std::string path = serviceLibraryPath(installation, name);
      lines.push_back(path + fileDateText(path));
    }
    lines.back() += " (V3R2M2) Service Pack 001";
    for (std::string& line : lines) line = issued("MSG", line);
    return lines;
  }
};

TEST_F(ServiceInformationTest, InstalledLibrariesWithTheirDatesAndSizes) {
  const fs::path system = installation_ / "SYSTEM";
  std::size_t size = 1;
  for (const char* name : kServiceLibraries) {
    std::ofstream(system / ("lib" + std::string(name) + ".so")) << std::string(size++ * 10, 'x');
    // 2021-03-04 05:06:07 local time.
    std::tm when{};
    when.tm_sec = 7, when.tm_min = 6, when.tm_hour = 5, when.tm_mday = 4, when.tm_mon = 2;
    when.tm_year = 121, when.tm_isdst = -1;
    const timespec times[2] = {{std::mktime(&when), 0}, {std::mktime(&when), 0}};
    ASSERT_EQ(
        ::utimensat(AT_FDCWD, (system / ("lib" + std::string(name) + ".so")).c_str(), times, 0), 0);
  }
  EXPECT_EQ(call("?"), 0);
  const std::string dir = (installation_ / "SYSTEM").string();
  EXPECT_EQ(commands(), (Commands{issued("MSG", "MERLINIDIR = \"" + installation_.string() + "\""),
                                  issued("MSG", dir + "/libKTXWMN40.so = 03/04/2021 05:06:07 10"),
                                  issued("MSG", dir + "/libKTXOPEN.so = 03/04/2021 05:06:07 20"),
                                  issued("MSG", dir + "/libKTXFIND.so = 03/04/2021 05:06:07 30"),
                                  issued("MSG", dir + "/libL4ROST.so = 03/04/2021 05:06:07 40"),
                                  issued("MSG", dir + "/libL4ODDS.so = 03/04/2021 05:06:07 50"),
                                  issued("MSG", dir + "/libL4MERL.so = 03/04/2021 05:06:07 60" +
                                                    " (V3R2M2) Service Pack 001")}));
}

TEST_F(ServiceInformationTest, EditorPathStoredThenShownWithTheDefaultInstallation) {
  EXPECT_EQ(call("*"), 0);
  EXPECT_EQ(call("*   "), 0);
  EXPECT_TRUE(commands().empty()) << "no path: nothing";
  EXPECT_EQ(call("*  /opt/macros:/home/u/macros "), 0);
  EXPECT_EQ(commands(), Commands{issued("SET ACTIONBAR.KD_ACTIONS.Editor_Extras...", " ")});
  char stored[256] = {};
  ASSERT_EQ(UtilGetEnv(kEditorPathKey, stored, sizeof stored), 0);
  EXPECT_STREQ(stored, "/opt/macros:/home/u/macros");

  // Set nowhere, the installation directory is the one beside the library, whose folder holds
  // the service libraries.
  merl::testing::ScopedEnv unset("MERLINIDIR", nullptr);
  char installation[4096] = {};
  ASSERT_EQ(UtilGetEnv("MERLINIDIR", installation, sizeof installation), 0);
  ASSERT_TRUE(fs::exists(programDir() / "libL4MERL.so"));
  EXPECT_EQ(serviceLibraryPath(installation, "L4MERL"), (programDir() / "libL4MERL.so").string());
  EXPECT_EQ(call("?"), 0);
  Commands expected = {issued("MSG", "LPATH = \"/opt/macros:/home/u/macros\""),
                       issued("MSG", "MERLINIDIR = \"" + std::string(installation) + "\"")};
  const Commands libraries = libraryLines(installation);
  expected.insert(expected.end(), libraries.begin(), libraries.end());
  EXPECT_EQ(commands(), expected);
}

TEST_F(ToolCommandsTest, EndOfSessionStoresTheSettingsFreesTheRequestAndClosesTheList) {
  {
    MERLProfile settings(kApplicationSettings, kProfileFile, 0);
    settings.setText("GLOBAL.SIGNATUR_SIG", "stale", kEditorSettings);
  }
  editor_.run("SET GLOBAL.RESEQOPT_INCR 10");
  editor_.run("SET GLOBAL.FIELDS ON");
  editor_.run("SET GLOBAL.SIGNATUR_SIG");  // empty: the stored one goes
  commands();
  state().pendingTransfer = std::make_unique<DocumentInfo>();
  EXPECT_EQ(call("Q"), 0);
  const Commands issuedNow = commands();
  ASSERT_FALSE(issuedNow.empty());
  EXPECT_EQ(issuedNow.back(), issued("LIST", "CLOSE"));
  EXPECT_EQ(state().pendingTransfer, nullptr);
  MERLProfile settings(kApplicationSettings, kProfileFile, 0);
  EXPECT_EQ(settings.textWithKey("GLOBAL.RESEQOPT_INCR", kEditorSettings), "10");
  EXPECT_EQ(settings.textWithKey("GLOBAL.FIELDS", kEditorSettings), "ON");
  EXPECT_FALSE(settings.containsKey("GLOBAL.SIGNATUR_SIG", kEditorSettings));

  // Without a pending request: the same, and the first call of the next start gives them back.
  EXPECT_EQ(call("q"), 0);
  EXPECT_EQ(commands().back(), issued("LIST", "CLOSE"));
  resetExtensionState();
  call("Z none");
  const Commands setUp = commands();
  ASSERT_GE(setUp.size(), 2u);
  EXPECT_EQ(
      Commands(setUp.begin(), setUp.begin() + 2),
      (Commands{issued("SET", "GLOBAL.RESEQOPT_INCR 10"), issued("SET", "GLOBAL.FIELDS ON")}));
}

}  // namespace
}  // namespace merl::extension
