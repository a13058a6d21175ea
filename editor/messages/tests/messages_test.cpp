// The settings services, messages, menu items, help windows and menus in this process against
// the stand-in editor, the menus without a host alias.

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "editor/messages/help_windows.h"
#include "editor/messages/menus.h"
#include "editor/messages/settings_messages.h"
#include "editor/tests/extension_fixture.h"
#include "platform/ui/help_window.h"
#include "utility/settings/merl_profile.h"

namespace merl::extension {
namespace {

namespace fs = std::filesystem;
using testing::ExtensionTest;
using testing::issued;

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

// Without a host alias: the program's own daemon serves no server.
using MenusWithoutHostTest = ExtensionTest;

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

}  // namespace
}  // namespace merl::extension
