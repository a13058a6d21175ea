// The server dialog driven as its user drives it, on the headless back end: opened by
// SMSDLGprompt from the test's thread over the real shared table and settings store, acted on by
// scripts on the GUI thread, one script for the dialog and one for each message box it brings up.

#include "registry/server_dialog.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ui/back_end.h"
#include "platform/ui/testing/driver.h"
#include "platform/ui/testing/scripted_user.h"
#include "registry/active_entry.h"
#include "registry/server_lines.h"
#include "registry/tests/registry_fixture.h"

namespace merl::registry::testing {
namespace {

using merl::ui::BoxAnswer;
using merl::ui::ControlId;
using merl::ui::FrameWindow;
using merl::ui::testing::Driver;
using merl::ui::testing::ScriptedUser;
using Script = ScriptedUser::Script;
using Lines = std::vector<std::string>;
using W = ServerDialog;

constexpr ControlId kYes = static_cast<ControlId>(BoxAnswer::kYes);
constexpr ControlId kNo = static_cast<ControlId>(BoxAnswer::kNo);
constexpr ControlId kOk = static_cast<ControlId>(BoxAnswer::kOk);
constexpr char kLocal[] = "LOCAL       LOCAL";

std::string active(const std::string& name) {
  return (name + "            ").substr(0, 12) + "Running";
}
// A configured server's line: its kind says whether its definition marks a ZR/600 host.
std::string configured(const std::string& name, bool zrHost = false) {
  return (name + "            ").substr(0, 12) + (zrHost ? "ZR/600" : "Configured");
}

// Each of 202, 203, 204, 205 and 207 as the script finds it: enabled, and checked for the boxes.
struct ControlsState {
  bool keepActive;
  bool zrHost;
  bool boxesEnabled;
  bool deleteEnabled;
  bool stopEnabled;
  bool saveEnabled;
  friend bool operator==(const ControlsState&, const ControlsState&) = default;
};

ControlsState state(FrameWindow& w) {
  return {w.control(W::kKeepActive)->checked,
          w.control(W::kZrHost)->checked,
          w.control(W::kKeepActive)->enabled && w.control(W::kZrHost)->enabled,
          w.control(W::kDelete)->enabled,
          w.control(W::kStop)->enabled,
          w.control(W::kSave)->enabled};
}

std::ostream& operator<<(std::ostream& out, const ControlsState& s) {
  return out << "keep " << s.keepActive << " zr " << s.zrHost << " boxes " << s.boxesEnabled
             << " delete " << s.deleteEnabled << " stop " << s.stopEnabled << " save "
             << s.saveEnabled;
}

const Lines& lines(FrameWindow& w) { return w.control(W::kServerBox)->items; }
const std::string& entry(FrameWindow& w) { return w.control(W::kServerBox)->text; }
int selected(FrameWindow& w) { return w.control(W::kServerBox)->selected; }
ServerDialog& dialog(FrameWindow& w) { return dynamic_cast<ServerDialog&>(w); }

class ServerDialogTest : public RegistryTest {
 protected:
  // Opens the dialog and lets the scripts act; the resource ids of the windows that came up.
  std::vector<unsigned long> run(std::vector<Script> scripts) {
    ScriptedUser user(driver_, std::move(scripts));
    EXPECT_EQ(SMSDLGprompt(nullptr, nullptr), 1);
    return user.shown();
  }

  // Registers a server of a host job (this process owns it); its keepActive as given.
  static void activate(const char* name, std::uint32_t keepActive = 1,
                       std::uint32_t daemonConnected = 0) {
    XCB xcb = xcbWith("", "", keepActive);
    xcb.daemonConnected = daemonConnected;
    ASSERT_EQ(registerServer(name, "600", xcb), 0) << name;
  }

  // The stored definition of a server, if any.
  static std::optional<ServerDefinition> stored(const char* name) {
    ServerDefinition definition{};
    if (smsReadServerDef(smsSettingsPath(), name, &definition) != 1) return std::nullopt;
    return definition;
  }

  merl::ui::testing::ModelDriver driver_;
  merl::ui::ScopedBackend headless_{merl::ui::headlessBackend()};
};

TEST_F(ServerDialogTest, WithNothingActiveOrDefinedOnlyTheWorkstationIsListed) {
  const auto shown = run({[](FrameWindow& w, Driver& d) {
    EXPECT_EQ(lines(w), Lines{kLocal});
    EXPECT_EQ(state(w), (ControlsState{false, false, false, false, false, false}));
    EXPECT_TRUE(w.control(W::kSaveAndClose)->isDefault);
    EXPECT_TRUE(w.control(W::kHelp)->enabled);
    EXPECT_EQ(w.title(), "Host Servers");
    EXPECT_EQ(w.help().file, "KTXES600.HLP");
    EXPECT_EQ(w.help().table, W::kHelpTable);
    ASSERT_TRUE(w.placement());
    EXPECT_EQ(w.placement()->first, (merl::ui::Point{50, 50}));
    EXPECT_EQ(w.placement()->second, (merl::ui::Size{600, 310}));
    EXPECT_EQ(w.control(W::kServerBox)->font, merl::ui::fontFor("Courier", 12));
    EXPECT_EQ(w.gridSizes(0).columns.at(2), (merl::ui::Track{100, false}));
    EXPECT_EQ(w.gridSizes(0).rows.at(6), (merl::ui::Track{15, false}));
    d.press(w, W::kClose);
  }});
  EXPECT_EQ(shown, std::vector<unsigned long>{W::kFrameId});
}

TEST_F(ServerDialogTest, TheHelpButtonShowsTheDialogsHelpPanel) {
  run({[](FrameWindow& w, Driver& d) {
    const merl::ui::HelpWindow* help = dialog(w).helpWindow();
    ASSERT_NE(help, nullptr);
    EXPECT_FALSE(help->visible());
    d.press(w, W::kHelp);
    EXPECT_TRUE(help->visible());
    EXPECT_EQ(help->title(), w.help().title);
    EXPECT_EQ(help->libraries(), "KTXES600.HLP");
    EXPECT_EQ(help->panel(), W::kFrameId);
    d.press(w, W::kClose);
  }});
}

TEST_F(ServerDialogTest, ActiveHostJobServersComeFirstAndEachServerIsListedOnce) {
  activate("srva");
  activate("DSRV", 0, 1);  // served by the daemon: listed as configured
  define("DSRV");
  define("SRVA");  // active under another spelling
  define("SRVB");
  run({[](FrameWindow& w, Driver& d) {
    EXPECT_EQ(lines(w), (Lines{kLocal, active("srva"), configured("DSRV"), configured("SRVB")}));
    d.close(w);
  }});
}

// Selecting a line (or typing its name) sets the buttons and the boxes from the server.
TEST_F(ServerDialogTest, SelectingALineShowsItsServer) {
  activate("ACTA", 1);
  activate("ACTB", 0);
  define("ACTB", 1, "ZR/600", 0);
  define("CONFA", 1, "ZR/600", 0);
  define("CONFB", 0, "ZR/600", 1);
  define("GONE", 0, "ZR/600", 0);
  const struct {
    const char* name;
    int line;
    ControlsState expected;
  } cases[] = {
      // Boxes are enabled by typing, not by a selection from the list.
      {"Workstation", 0, {false, false, false, false, false, false}},
      {"ActiveWithoutDefinition", 1, {true, true, false, false, true, true}},
      {"ActiveKeepsItsEntrysOption", 2, {false, false, false, false, true, true}},
      {"Configured", 3, {true, false, false, true, false, true}},
      {"ConfiguredOtherOption", 4, {false, true, false, true, false, true}},
      {"ConfiguredWithoutDefinition", 5, {true, true, false, true, false, true}},
  };
  run({[&](FrameWindow& w, Driver& d) {
    ASSERT_EQ(lines(w), (Lines{kLocal, active("ACTA"), active("ACTB"), configured("CONFA"),
                               configured("CONFB", true), configured("GONE")}));
    // The definition goes after the list was filled.
    MERLProfile(smsSettingsPath().c_str(), kIniFileName, 0).removeKey("GONE", kServersApplication);
    for (const auto& c : cases) {
      d.select(w, W::kServerBox, c.line);
      EXPECT_EQ(state(w), c.expected) << c.name;
      EXPECT_EQ(entry(w), c.line == 0 ? "LOCAL" : lineName(lines(w)[c.line])) << c.name;
    }
    d.press(w, W::kClose);
  }});
}

TEST_F(ServerDialogTest, TypingFindsTheLineOfTheNameInAnyCaseAndKeepsTheSpelling) {
  define("SRVB");
  define("SRVBB", 1, "ZR/600", 1);
  run({[](FrameWindow& w, Driver& d) {
    d.type(w, W::kServerBox, "srvbb");
    EXPECT_EQ(selected(w), 2);
    EXPECT_EQ(entry(w), "srvbb");
    EXPECT_TRUE(dialog(w).nameListed());
    EXPECT_EQ(state(w), (ControlsState{true, true, true, true, false, true}));
    d.type(w, W::kServerBox, "srvb  ");  // the line of exactly that name
    EXPECT_EQ(selected(w), 1);
    EXPECT_EQ(entry(w), "srvb");
    d.type(w, W::kServerBox, "local");  // the workstation: no options
    EXPECT_EQ(selected(w), 0);
    EXPECT_EQ(entry(w), "local");
    EXPECT_EQ(state(w), (ControlsState{false, false, false, false, false, false}));
    d.type(w, W::kServerBox, "SRV");  // no line of that name
    EXPECT_FALSE(dialog(w).nameListed());
    EXPECT_EQ(state(w), (ControlsState{false, false, true, false, false, true}));
    d.type(w, W::kServerBox, "");
    EXPECT_EQ(state(w), (ControlsState{false, false, false, false, false, false}));
    d.press(w, W::kClose);
  }});
}

TEST_F(ServerDialogTest, AnUnlistedNameIsSavedAndListed) {
  const auto shown = run({[](FrameWindow& w, Driver& d) {
    d.type(w, W::kServerBox, "newsrv");
    d.press(w, W::kKeepActive);
    EXPECT_TRUE(dialog(w).pendingChange());
    d.press(w, W::kSave);
    EXPECT_FALSE(dialog(w).pendingChange());
    EXPECT_EQ(lines(w), (Lines{kLocal, configured("NEWSRV")}));
    EXPECT_EQ(selected(w), 1);
    EXPECT_EQ(entry(w), "NEWSRV");
    EXPECT_EQ(state(w), (ControlsState{true, false, true, true, false, true}));
    d.press(w, W::kSave);  // listed now: not added again
    EXPECT_EQ(lines(w).size(), 2U);
    d.press(w, W::kClose);
  }});
  EXPECT_EQ(shown, std::vector<unsigned long>{W::kFrameId});
  const auto definition = stored("NEWSRV");
  ASSERT_TRUE(definition);
  EXPECT_EQ(definition->keepActive, 1);
  EXPECT_EQ(definition->zrHost, 0U);
  EXPECT_EQ(definition->appc, 0U);
  EXPECT_STREQ(definition->name, "NEWSRV");
  EXPECT_STREQ(definition->hostType, "ZR/600");
}

// The kind of a configured line follows the ZR/600 box as saved; the line keeps its place and
// its selection, and the entry keeps the spelling typed.
TEST_F(ServerDialogTest, AConfiguredLineSaysWhatItsDefinitionHolds) {
  define("SRVA", 1, "ZR/600", 0);
  define("SRVB", 0, "ZR/600", 1);
  run({[](FrameWindow& w, Driver& d) {
         EXPECT_EQ(lines(w), (Lines{kLocal, configured("SRVA"), configured("SRVB", true)}));
         d.type(w, W::kServerBox, "srva");
         d.press(w, W::kZrHost);
         d.press(w, W::kSave);
         EXPECT_EQ(lines(w), (Lines{kLocal, configured("SRVA", true), configured("SRVB", true)}));
         EXPECT_EQ(selected(w), 1);
         EXPECT_EQ(entry(w), "srva");
         EXPECT_EQ(state(w), (ControlsState{true, true, true, true, false, true}));
         d.type(w, W::kServerBox, "SRVB");
         d.press(w, W::kZrHost);
         d.press(w, W::kSave);
         EXPECT_EQ(lines(w), (Lines{kLocal, configured("SRVA", true), configured("SRVB")}));
         EXPECT_EQ(selected(w), 2);
         // Deleting finds the line whatever its kind.
         d.press(w, W::kDelete);
         EXPECT_EQ(lines(w), (Lines{kLocal, configured("SRVA", true)}));
         d.press(w, W::kClose);
       },
       [](FrameWindow& w, Driver& d) { d.press(w, kYes); }});
  EXPECT_EQ(stored("SRVA")->zrHost, 1U);
  EXPECT_FALSE(stored("SRVB"));
}

TEST_F(ServerDialogTest, InvalidAndReservedNamesAreRefusedWithAWarning) {
  const struct {
    const char* name;
    unsigned long warning;
  } cases[] = {
      {"remote", W::kReservedName}, {"a-b", W::kInvalidName}, {"NINECHARS", W::kInvalidName}};
  for (const auto& c : cases) {
    std::string text;
    std::string title;
    const auto shown = run({[&](FrameWindow& w, Driver& d) {
                              d.type(w, W::kServerBox, c.name);
                              d.press(w, W::kSaveAndClose);  // refused: stays open
                              EXPECT_FALSE(w.dismissed()) << c.name;
                              EXPECT_EQ(lines(w), Lines{kLocal}) << c.name;
                              d.press(w, W::kClose);
                            },
                            [&](FrameWindow& w, Driver& d) {
                              title = w.title();
                              text = d.shownText(w, 0);
                              EXPECT_EQ(w.messageBox()->icon, merl::ui::MessageBox::Icon::kWarning);
                              d.press(w, kOk);
                            }});
    EXPECT_EQ(shown, (std::vector<unsigned long>{W::kFrameId, c.warning})) << c.name;
    EXPECT_EQ(title, "MERL KTX" + std::to_string(c.warning) + "W - Warning");
    EXPECT_FALSE(text.empty());
    EXPECT_FALSE(stored(c.name)) << c.name;
  }
}

TEST_F(ServerDialogTest, SaveAndCloseWithAnEmptyNameClosesWithoutSaving) {
  run({[](FrameWindow& w, Driver& d) {
    d.press(w, W::kSaveAndClose);
    EXPECT_TRUE(w.dismissed());
  }});
  MERLProfile profile(smsSettingsPath().c_str(), kIniFileName, 0);
  EXPECT_FALSE(profile.containsApplication(kServersApplication));
}

// A changed option of A waits while the user types B, and is saved or dropped on the question.
TEST_F(ServerDialogTest, ALeftChangeIsSavedOnYesAndDroppedOnNo) {
  for (const bool yes : {false, true}) {
    SetUp();
    activate("SRVA", 1);
    define("SRVA", 1, "ZR/600", 1);
    std::string question;
    const auto shown = run({[](FrameWindow& w, Driver& d) {
                              d.type(w, W::kServerBox, "SRVA");
                              d.press(w, W::kKeepActive);  // 1 -> 0
                              EXPECT_EQ(dialog(w).pendingName(), "SRVA");
                              d.type(w, W::kServerBox, "B");
                              EXPECT_FALSE(dialog(w).pendingChange());
                              d.press(w, W::kClose);
                            },
                            [&](FrameWindow& w, Driver& d) {
                              question = d.shownText(w, 0);
                              d.press(w, yes ? kYes : kNo);
                            }});
    EXPECT_EQ(shown, (std::vector<unsigned long>{W::kFrameId, W::kAskSaveChange})) << yes;
    EXPECT_NE(question.find("SRVA"), std::string::npos) << question;
    EXPECT_EQ(stored("SRVA")->keepActive, yes ? 0 : 1) << yes;
    EXPECT_EQ(stored("SRVA")->zrHost, 1U) << yes;
    EXPECT_EQ(activeEntryCopy("SRVA")->xcb.keepActive, yes ? 0U : 1U) << yes;
  }
}

TEST_F(ServerDialogTest, SavingAnActiveServerSetsItsEntry) {
  activate("SRVA", 1);
  run({[](FrameWindow& w, Driver& d) {
    d.type(w, W::kServerBox, "srva");
    d.press(w, W::kKeepActive);
    d.press(w, W::kSaveAndClose);
    EXPECT_TRUE(w.dismissed());
  }});
  EXPECT_EQ(activeEntryCopy("SRVA")->xcb.keepActive, 0U);
  ASSERT_TRUE(stored("SRVA"));
  EXPECT_EQ(stored("SRVA")->keepActive, 0);
  EXPECT_EQ(stored("SRVA")->zrHost, 1U);
}

TEST_F(ServerDialogTest, DeleteAsksAndYesDeletesTheDefinitionAndItsLine) {
  for (const bool yes : {false, true}) {
    SetUp();
    define("SRVA");
    define("SRVB");
    std::string question;
    const auto shown =
        run({[&](FrameWindow& w, Driver& d) {
               d.type(w, W::kServerBox, "srva");
               d.press(w, W::kDelete);
               const Lines expected = yes ? Lines{kLocal, configured("SRVB")}
                                          : Lines{kLocal, configured("SRVA"), configured("SRVB")};
               EXPECT_EQ(lines(w), expected);
               EXPECT_EQ(w.focus(), W::kServerBox);
               if (yes) {
                 EXPECT_EQ(state(w), (ControlsState{false, false, false, false, false, false}));
               }
               d.press(w, W::kClose);
             },
             [&](FrameWindow& w, Driver& d) {
               question = d.shownText(w, 0);
               d.press(w, yes ? kYes : kNo);
             }});
    EXPECT_EQ(shown, (std::vector<unsigned long>{W::kFrameId, W::kAskDelete}));
    EXPECT_NE(question.find("srva"), std::string::npos) << question;  // as typed
    EXPECT_EQ(stored("SRVA").has_value(), !yes);
    EXPECT_TRUE(stored("SRVB"));
  }
}

// Shared texts that cannot be had (here: an area without the end of its first text) leave the
// dialog unshown.
TEST_F(ServerDialogTest, WithoutTheSharedTextsNothingIsShown) {
  {
    KtxcglobLock lock;
    std::memset(data().strings, 'X', sizeof data().strings);
  }
  ScriptedUser user(driver_, {});
  EXPECT_EQ(SMSDLGprompt(nullptr, nullptr), 0);
  EXPECT_TRUE(user.shown().empty());
}

// Without a display nobody closes the dialog: it is closed as cancelled, and the call returns.
TEST_F(ServerDialogTest, WithoutAUserTheDialogClosesAtOnce) {
  EXPECT_EQ(SMSDLGprompt(nullptr, nullptr), 1);
}

}  // namespace
}  // namespace merl::registry::testing
