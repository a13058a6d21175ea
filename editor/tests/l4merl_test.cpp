// The extension in this process against the stand-in editor: the letter table, the first-call
// set-up, the entry's failure frame, the document record, settings, messages, help windows and
// menus without a host alias.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "editor/document/document_info.h"
#include "editor/letter_table.h"
#include "editor/messages/help_windows.h"
#include "editor/messages/menus.h"
#include "editor/messages/settings_messages.h"
#include "editor/tests/extension_fixture.h"
#include "platform/profile/named_profile.h"
#include "platform/ui/frame_window.h"
#include "platform/ui/help_window.h"
#include "request/testing/started_daemon.h"
#include "request/testing/unreachable_daemon.h"
#include "utility/merl_profile.h"

namespace merl::extension {
namespace {

namespace fs = std::filesystem;
using testing::ExtensionTest;
using testing::issued;

// The extension's requests start a daemon when none runs (this program has no host); it must not
// outlive the run.
[[maybe_unused]] ::testing::Environment* const kEndsStartedDaemon =
    ::testing::AddGlobalTestEnvironment(new request::testing::EndsStartedDaemon);

TEST(LetterTable, FirstCharacterSelectsTheRow) {
  const struct {
    const char* text;
    Command command;
  } cases[] = {
      {"l x", Command::kLoadDocument},
      {"L", Command::kLoadDocument},
      {"X", Command::kLoadDocument},
      {"a", Command::kEditFilePatterns},
      {"\"", Command::kSetDocumentDescription},
      {"}", Command::kStartHelpViewer},
      {"s", Command::kSaveDocument},
      {"4", Command::kStartDebugger},
      {"#", Command::kNone},
      {"^", Command::kNone},
      {"|", Command::kNone},
      {"!", Command::kNone},
      {"~", Command::kNone},
      {"", Command::kNone},
      {nullptr, Command::kNone},
      {"\xE9", Command::kNone},
  };
  for (const auto& c : cases)
    EXPECT_EQ(commandOfText(c.text), c.command) << (c.text ? c.text : "(null)");
}

TEST_F(ExtensionTest, FirstCallCopiesStoredSettingsAndRepeatsUntilACommandCompletes) {
  {
    MERLProfile settings(kApplicationSettings, kProfileFile, 0);
    settings.setText("GLOBAL.RESEQOPT_INCR", "10", kEditorSettings);
    settings.setText("GLOBAL.FIELDS", "ON", kEditorSettings);
  }
  state().currentSystem = "SYS1";
  const std::vector<std::string> setUp = {
      issued("SET", "GLOBAL.RESEQOPT_INCR 10"), issued("SET", "GLOBAL.FIELDS ON"),
      issued("SET TIMEOUT", "-1"), issued("SET GLOBAL.MERLINSTALLDIR", installation_.string())};
  EXPECT_EQ(call("never read", 1), 0);
  EXPECT_EQ(commands(), setUp);
  EXPECT_EQ(state().currentSystem, "");
  EXPECT_TRUE(state().firstCall);

  // No command completes: the reasons 1 and 3, an empty text and characters without a row.
  for (const char* text : {"#", "", "^ x", "|"}) {
    EXPECT_EQ(call(text), 0) << text;
    EXPECT_EQ(commands(), setUp) << text;
  }
  EXPECT_EQ(LScompCall(editor_.handle(), 2, 0, nullptr), 0);
  EXPECT_EQ(commands(), setUp);
  EXPECT_EQ(call(nullptr, 3), 0);
  EXPECT_EQ(commands(), setUp);

  // Z with a word it does not know does nothing but completes.
  EXPECT_EQ(call("z bogus"), 0);
  EXPECT_EQ(commands(), setUp);
  EXPECT_FALSE(state().firstCall);
  EXPECT_EQ(call("Z bogus"), 0);
  EXPECT_TRUE(commands().empty());
}

TEST_F(ExtensionTest, AFailureInsideACommandIsLoggedShownAndAnsweredMinusSix) {
  call("Z none");  // a completed command: no set-up from now on
  commands();
  // The store of the file settings cannot be opened: a directory stands in its place.
  fs::path store;
  {
    MERLProfile files(kFileSettings, kProfileFile, 0);
    store = NamedProfile::databaseFile(files.profileName());
  }
  for (const char* end : {"", "-wal", "-shm"}) fs::remove(store.string() + end);
  fs::create_directory(store);
  EXPECT_EQ(call("M"), -6);
  fs::remove(store);
  const std::vector<std::string> shown = commands();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_TRUE(shown[0].starts_with("{\"command\":\"MSG\",\"parameter\":\"L4MERL: ")) << shown[0];
  EXPECT_NE(shown[0].find(store.filename().string()), std::string::npos) << shown[0];
  std::ifstream log(dir_ / "KTXERROR.LOG");
  std::stringstream text;
  text << log.rdbuf();
  EXPECT_NE(text.str().find("L4MERL: "), std::string::npos) << text.str();
  EXPECT_NE(text.str().find(store.filename().string()), std::string::npos) << text.str();
}

TEST(PendingTransfer, TheGuardMakesOneRequestAndClearsItOnEveryWayOut) {
  ExtensionState state;
  try {
    PendingTransferGuard guard(state);
    ASSERT_NE(guard.request(), nullptr);
    EXPECT_EQ(guard.request(), state.pendingTransfer.get());
    PendingTransferGuard second(state);
    EXPECT_EQ(second.request(), nullptr) << "one transfer at a time";
    throw std::runtime_error("out");
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(state.pendingTransfer, nullptr);
}

TEST(DocumentRecord, IdentityNamesAreRefusedWhenTooLongAndTextsCut) {
  const struct {
    std::string DocumentInfo::*field;
    std::size_t fits;
    std::uint16_t code;
  } cases[] = {{&DocumentInfo::system, 8, 32751},
               {&DocumentInfo::localPath, PATH_MAX - 1, 385},
               {&DocumentInfo::member, 33, 257},
               {&DocumentInfo::part, 131, 257}};
  for (const auto& c : cases) {
    DocumentInfo info;
    info.*c.field = std::string(c.fits, 'A');
    EXPECT_EQ(identityRefusal(info), 0) << c.code;
    info.*c.field += 'B';
    std::string name;
    EXPECT_EQ(identityRefusal(info, &name), c.code);
    EXPECT_EQ(name, info.*c.field);
  }
  DocumentInfo info;
  info.setSourceType("RPGLE-LONGER");
  info.setDescription(std::string(60, 'd'));
  EXPECT_EQ(info.sourceType, "RPGLE-LONG");
  EXPECT_EQ(info.description, std::string(53, 'd'));
}

TEST(DocumentRecord, DocumentNamesOfTheThreeKinds) {
  DocumentInfo info;
  info.system = "SYS1";
  info.member = "QGPL/QRPGSRC(PAYROLL)";
  info.part = "PRJ/GRP/TYPE/PART";
  info.localPath = "/tmp/Q0000001.600";
  EXPECT_EQ(documentName(info), "/tmp/Q0000001.600");
  info.setFlag(DocumentInfo::kHost, true);
  EXPECT_EQ(documentName(info), "<SYS1>QGPL/QRPGSRC(PAYROLL)");
  info.setFlag(DocumentInfo::kPart, true);
  EXPECT_EQ(documentName(info), "<SYS1/PJM>PRJ/GRP/TYPE/PART");
  info.setFlag(DocumentInfo::kHost, false);
  EXPECT_EQ(info.flags, DocumentInfo::kPart);
}

TEST(Settings, AutoNameKeySplitsAtTheLastSlashBeforeTheEnd) {
  const struct {
    const char* path;
    const char* application;
    const char* key;
  } cases[] = {{"/home/u/A.TXT", "AUTONAME\\/home/u", "A.TXT"},
               {"A.TXT", "AUTONAME", "A.TXT"},
               {"/home/u/", "AUTONAME", "/home/u/"},
               {"D:\\SRC\\A.TXT", "AUTONAME", "D:\\SRC\\A.TXT"},
               {"/A.TXT", "AUTONAME\\", "A.TXT"}};
  for (const auto& c : cases) {
    const AutoNameEntry entry = autoNameKey(c.path);
    EXPECT_EQ(entry.application, c.application) << c.path;
    EXPECT_EQ(entry.key, c.key) << c.path;
  }
}

TEST_F(ExtensionTest, MessagesReplaceEachMarkerInTurn) {
  const struct {
    const char* text;
    std::vector<std::string> values;
    const char* shown;
  } cases[] = {
      {"%1 and %1", {"A"}, "A and A"},
      {"%1 then %2", {"A"}, "A then %2"},
      {"%1|%2|%3|%4", {"", "B", "", "D"}, "%1|B|%3|D"},
      {"%1", {"x%1y"}, "x%1y"},       // an inserted value is not searched again
      {"%1 %2", {"%2", "B"}, "B B"},  // but the later markers are
  };
  for (const auto& c : cases) {
    std::vector<std::string> v = c.values;
    v.resize(4);
    EXPECT_EQ(showMessage(handle(), c.text, v[0], v[1], v[2], v[3]), 0);
    EXPECT_EQ(commands(), std::vector<std::string>{issued("MSG", c.shown)}) << c.text;
  }
  EXPECT_EQ(showResourceMessage(handle(), 1324, "/src/a.txt"), 0);
  const std::vector<std::string> shown = commands();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_NE(shown[0].find("/src/a.txt"), std::string::npos);
  EXPECT_EQ(shown[0].find("%1"), std::string::npos);
}

TEST_F(ExtensionTest, CleanupWalksEachApplicationAndItsKeysOneLevelDown) {
  {
    MERLProfile files(kFileSettings, kProfileFile, 0);
    for (const std::string& application : files.applicationNames())
      files.removeApplication(application.c_str());
    files.setText("/src/a.rpg", "loop", "/src/a.rpg");  // a key named like its application
    files.setText(".TYPE", "RPG", "/src/a.rpg");
    files.setText(".SUBJECT", "Text", "/src/b.txt");
  }
  const std::string cleaning = "Cleaning up registry entries for ";
  EXPECT_EQ(call("M"), 0);
  const std::vector<std::string> expected = {
      issued("MSG", cleaning + "/src/a.rpg"), issued("MSG", cleaning + "/src/a.rpg"),
      issued("MSG", cleaning + ".TYPE"), issued("MSG", cleaning + "/src/b.txt"),
      issued("MSG", cleaning + ".SUBJECT")};
  std::vector<std::string> issuedNow = commands();
  ASSERT_GE(issuedNow.size(), expected.size());
  EXPECT_EQ(std::vector<std::string>(issuedNow.end() - 5, issuedNow.end()), expected);
  MERLProfile files(kFileSettings, kProfileFile, 0);
  EXPECT_EQ(files.keyNames("/src/a.rpg").size(), 2u) << "nothing is removed";
}

TEST_F(ExtensionTest, LocalFilesKeepOnlyATypeTheirNameDoesNotGive) {
  const std::string file = (dir_ / "prog.rpg").string();
  std::ofstream(file) << "x\n";
  std::string patternType;
  {
    MERLProfile associations(kApplicationSettings, kProfileFile, 0);
    patternType = associations.getSourceTypeForFilePattern(file);
  }
  ASSERT_FALSE(patternType.empty()) << "the default patterns give .rpg a type";
  auto fileSetting = [&](const char* key) -> std::optional<std::string> {
    MERLProfile files(kFileSettings, kProfileFile, 0);
    if (!files.containsKey(key, file.c_str())) return std::nullopt;
    // The local server keeps the text's terminating zero.
    return std::string(files.textWithKey(key, file.c_str()).c_str());
  };
  setFileTypeAndDescription("LOCAL", file, false, "OTHERTYPE", "Payroll");
  EXPECT_EQ(fileSetting(".TYPE"), "OTHERTYPE");
  EXPECT_EQ(fileSetting(".SUBJECT"), "Payroll");
  // The pattern's own type (any case) and an empty description are not kept.
  std::string lower = patternType;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  setFileTypeAndDescription("LOCAL", file, false, lower, "");
  EXPECT_EQ(fileSetting(".TYPE"), std::nullopt);
  EXPECT_EQ(fileSetting(".SUBJECT"), std::nullopt);
  setFileTypeAndDescription("LOCAL", file, false, "*none", "");
  EXPECT_EQ(fileSetting(".TYPE"), std::nullopt);
}

TEST_F(ExtensionTest, MenuItemLabelsTakeUnderscoresAndTheirHelpPanel) {
  setMenuHelp(handle(), "ACTIONBAR.KD_HELP", 334, "MERL _ MERLTUTR", 16156, 7);
  setMenuHelp(handle(), "ACTIONBAR.KD_HELP", 333, "MERL >", 0, -1);
  EXPECT_EQ(commands(), (std::vector<std::string>{
                            issued("SET ACTIONBAR.KD_HELP.MERL_Tutorial 7", "MERL _ MERLTUTR"),
                            issued("SET HELP. ", "16156"),
                            issued("SET ACTIONBAR.KD_HELP.MERL_on_the_Web", "MERL >")}));
  const auto& help = editor_.menus().menus().at("ACTIONBAR.KD_HELP");
  ASSERT_EQ(help.size(), 2u);
  EXPECT_EQ(help[0].name, "MERL_Tutorial");
  EXPECT_EQ(help[1].action, "MERL >");
}

TEST_F(ExtensionTest, HelpSlotsKeepTheirWindowAndAddNames) {
  fs::create_directories(dir_ / "help");
  for (const char* name : {"A.HLP", "B.HLP"}) std::ofstream(dir_ / "help" / name) << "";
  editor_.run("SET PATH.HELP " + (dir_ / "help").string());

  ui::HelpWindow* first = showHelp(1, "A.HLP");
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->title(), extensionText(27));
  EXPECT_EQ(first->libraries(), "A.HLP");
  fs::remove(dir_ / "help" / "A.HLP");
  EXPECT_EQ(showHelp(1, "A.HLP"), first) << "no look-up for names the slot serves";
  EXPECT_EQ(showHelp(1, "B.HLP"), first);
  EXPECT_EQ(first->libraries(), "A.HLP B.HLP");
  EXPECT_EQ(state().helpSlots[0].names, "A.HLP B.HLP");
  first->showPanel(16128);
  EXPECT_EQ(first->panel(), 16128u);
  EXPECT_TRUE(first->visible());

  EXPECT_EQ(showHelp(2, "A.HLP"), nullptr) << "the look-up fails";
  EXPECT_EQ(state().helpSlots[1].window, nullptr);
  EXPECT_EQ(showHelp(0, "B.HLP"), nullptr);
  EXPECT_EQ(showHelp(8, "B.HLP"), nullptr);
  ui::HelpWindow* seventh = showHelp(7, "B.HLP");
  ASSERT_NE(seventh, nullptr);
  EXPECT_NE(seventh, first);
}

// Without a host alias (the daemon counts as running but cannot be reached, so none starts).
class MenusWithoutHostTest : public ExtensionTest {
 protected:
  request::testing::UnreachableDaemon daemon_;
};

TEST_F(MenusWithoutHostTest, InitChoosesLocalAndTheListsHoldOnlyLocal) {
  call("Z none");  // a completed command: no set-up from now on
  commands();
  state().currentSystem = "SYS1";
  EXPECT_EQ(aliasList(), std::vector<std::string>{"LOCAL"});
  EXPECT_EQ(call("Z INIT"), 0);
  EXPECT_EQ(commands(),
            (std::vector<std::string>{
                issued("SET", "POPUPINIT MERL Z POPUP"),
                issued("SET", "ACTIONBAR.KD_OPTIONS.Systems. ;"), issued("SET", "HELP. 16128"),
                issued("SET", "SUBMENUINIT. MERL Z SUBMENU"), issued("SET", "ACTION.F4 MERL 1")}));
  EXPECT_EQ(state().currentSystem, "LOCAL");

  EXPECT_EQ(call("Z POPUP"), 0);
  const std::vector<std::string> popup = commands();
  ASSERT_EQ(popup.size(), 3u);
  EXPECT_EQ(popup[0], issued("SET", "POPUPMENU.SEPARATOR ; "));
  EXPECT_EQ(popup[1], issued("SET", "POPUPMENU.LOCAL MERL < LOCAL"));
  EXPECT_TRUE(popup[2].starts_with("{\"command\":\"SET MENUCHECK.")) << popup[2];
  EXPECT_TRUE(popup[2].ends_with("\"parameter\":\"ON\"")) << popup[2];

  EXPECT_EQ(call("Z SUBMENU"), 0);
  const std::vector<std::string> submenu = commands();
  ASSERT_EQ(submenu.size(), 2u);
  EXPECT_EQ(submenu[0], issued("SET", "ACTIONBAR.KD_OPTIONS.Systems.LOCAL MERL < LOCAL"));
  const auto& items = editor_.menus().menus().at("ACTIONBAR.KD_OPTIONS.Systems");
  ASSERT_EQ(items.size(), 1u);
  EXPECT_TRUE(items[0].checked);
}

TEST_F(MenusWithoutHostTest, FixedItemsInTheirOrderWithTheActionsItemOnlyForTheMacroFolder) {
  const std::string windows = "ACTIONBAR.KD_WINDOWS.Host_Tools";
  const std::vector<std::string> common = {
      issued("SET ACTIONBAR.KD_HELP.MERL_Tutorial 7", "MERL _ MERLTUTR"),
      issued("SET HELP. ", "16156"),
      issued("SET ACTIONBAR.KD_HELP.SEPARATOR", ";"),
      issued("SET ACTIONBAR.KD_HELP.MERL_on_the_Web", "MERL >"),
      issued("SET HELP. ", "16157"),
      issued("SET " + windows + ".Library_List... 2", "MERL _ MERLSRV LIBL"),
      issued("SET HELP. ", "16158"),
      issued("SET " + windows + ".Communication_Setup...", "MERL _ GWQCTCP"),
      issued("SET HELP. ", "16158"),
      issued("SET " + windows + ".Host_Password...", "MERL _ GWQEPW"),
      issued("SET HELP. ", "16158"),
      issued("SET", windows + ".SEPARATOR ;"),
      issued("SET " + windows + ".Shut_Down_Servers", "MERL _ MERLSRV SHUTDOWN"),
      issued("SET HELP. ", "16158"),
      issued("SET " + windows + ".Server_Definitions...", "MERL _ KTXCSVRD"),
      issued("SET HELP. ", "16158")};
  const std::string macros = installation_.string() + "/MACROS";
  std::string upper = macros;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  for (const std::string& lpath : {macros + "/MORE", std::string("/elsewhere/MACROS"), upper}) {
    editor_.run("SET LPATH " + lpath);
    commands();
    defineFixedMenuItems(handle());
    std::vector<std::string> expected = common;
    if (lpath == upper)
      expected.insert(expected.begin(),
                      issued("SET ACTIONBAR.KD_ACTIONS.Editor_Extras... 2", "MACRO EXTRAS PROMPT"));
    EXPECT_EQ(commands(), expected) << lpath;
  }
  const auto& tools = editor_.menus().menus().at(windows);
  ASSERT_GE(tools.size(), 3u);
  EXPECT_EQ(tools[0].name, "Communication_Setup...");
  EXPECT_EQ(tools[2].name, "Library_List...") << "placed at 2";
}

// A local insert: the document's text limit is widened around the get only when the document
// has a record length and the editor tells its limit, so that it can be given back.
TEST_F(MenusWithoutHostTest, InsertOfALocalFileWidensTheLimitOnlyWhereItCanBeGivenBack) {
  std::vector<std::string> boxes;
  ui::setModalUser([&](ui::FrameWindow& window) {
    if (const ui::MessageBox* box = window.messageBox()) {
      boxes.push_back(box->title + "|" + box->text);
      window.dismiss(static_cast<int>(box->defaultAnswer));
    }
  });
  const std::string inserted = (dir_ / "in sert.txt").string();
  std::ofstream(inserted) << "INSERTED\n";
  openDocument("doc.txt");
  DocumentInfo record;
  record.system = "LOCAL";
  record.recordLength = 92;
  editor_.current()->fileData = &record;
  call("Z none");
  commands();

  const std::string get = "\"" + inserted + "\" /BIDI LOGICAL";
  EXPECT_EQ(call(("I \"<LOCAL>" + inserted + "\"").c_str()), 0);
  EXPECT_EQ(commands(), std::vector<std::string>{issued("LXKDIT GET", get)})
      << "no limit told: none widened";

  ASSERT_EQ(editor_.run("SET TEXTLIMIT 50"), 0);
  commands();
  EXPECT_EQ(call(("I \"" + inserted + "\" /PF 999999XXXXXX /LB CRLF").c_str()), 0);
  EXPECT_EQ(commands(),
            (std::vector<std::string>{
                issued("SET TEXTLIMIT", "2499"),
                issued("LXKDIT GET", "\"" + inserted + "\" /PF 999999XXXXXX /LB CRLF /BIDI LOGICAL"),
                issued("SET", "TEXTLIMIT 50")}));

  record.recordLength = 0;
  EXPECT_EQ(call(("I \"" + inserted + "\"").c_str()), 0);
  EXPECT_EQ(commands(), std::vector<std::string>{issued("LXKDIT GET", get)});
  std::vector<std::string> lines;
  for (const auto& line : editor_.current()->lines) lines.push_back(line.text);
  EXPECT_EQ(lines, (std::vector<std::string>{"line", "INSERTED", "INSERTED", "INSERTED"}));

  // No file word: nothing; a host system without any host alias: refused.
  EXPECT_EQ(call("I"), -2);
  EXPECT_EQ(call("I <MYSRV>MYLIB/QTXTSRC(A)"), 1);
  EXPECT_TRUE(commands().empty());
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].find("RC = 32751"), std::string::npos) << boxes[0];
  EXPECT_NE(boxes[0].find("MYSRV"), std::string::npos) << boxes[0];
  editor_.current()->fileData = nullptr;
  ui::setModalUser(nullptr);
}

}  // namespace
}  // namespace merl::extension
