// The logon and change-password dialogs, message boxes and a frame window, each driven as its
// user would drive it, on each back end. The library calls come from the test's thread and are
// handed to the GUI thread.

#include <gtest/gtest.h>

#include "platform/resource/resource_library.h"
#include "platform/ui/logon_prompt.h"
#include "platform/ui/qt/testing/test_back_ends.h"
#include "platform/ui/testing/scripted_user.h"
#include "platform/ui/frame_window.h"
#include "platform/ui/help_window.h"

namespace {

using merl::ui::BoxAnswer;
using merl::ui::ChangePasswordBox;
using merl::ui::LogonBox;
using merl::ui::MessageBox;
using merl::ui::FrameWindow;
using merl::ui::WindowLogonPrompt;
using merl::ui::testing::Driver;
using merl::ui::testing::ScriptedUser;
using Script = ScriptedUser::Script;
using P = WindowLogonPrompt;

constexpr char kTexts[] = "GWQCLOG9";

class WindowTest : public merl::ui::testing::BackendTest {};

struct LogonCase {
  const char* name;
  bool focusOnUserId;
  Script script;
  BoxAnswer answer;
  const char* userId;
  const char* password;
};

const LogonCase kLogonCases[] = {
    {"OkTakesWhatWasTyped", true,
     [](FrameWindow& w, Driver& d) {
       d.type(w, P::kUserId, "ANN");
       d.type(w, P::kPassword, "pw1");
       d.press(w, P::kLogonOk);
     },
     BoxAnswer::kOk, "ANN", "pw1"},
    {"EnterInTheFieldIsOk", false,
     [](FrameWindow& w, Driver& d) {
       d.type(w, P::kPassword, "pw2");
       d.enter(w);
     },
     BoxAnswer::kOk, "JOE", "pw2"},
    {"CancelLeavesTheBoxAsItWas", true,
     [](FrameWindow& w, Driver& d) {
       d.type(w, P::kUserId, "ANN");
       d.press(w, P::kLogonCancel);
     },
     BoxAnswer::kCancel, "JOE", ""},
    {"ClosingTheWindowIsCancel", true, [](FrameWindow& w, Driver& d) { d.close(w); }, BoxAnswer::kCancel,
     "JOE", ""},
};

TEST_P(WindowTest, TheLogonDialogAnswersAsItsUserDid) {
  const merl::ResourceLibrary texts(kTexts);
  for (const LogonCase& c : kLogonCases) {
    SCOPED_TRACE(c.name);
    ScriptedUser user(driver(), {[&](FrameWindow& w, Driver& d) {
                        EXPECT_EQ(d.shownText(w, P::kLocation), "SYS1");
                        EXPECT_EQ(d.shownText(w, P::kUserId), "JOE");
                        EXPECT_EQ(d.shownText(w, 0x1604), texts.string(0x1604))
                            << "the template's texts come from the dialog's resources";
                        c.script(w, d);
                      }});
    LogonBox box{"SYS1", "JOE", "", "", c.focusOnUserId, kTexts};
    EXPECT_EQ(WindowLogonPrompt().logon(box), c.answer);
    EXPECT_EQ(box.userId, c.userId);
    EXPECT_EQ(box.password, c.password);
    EXPECT_EQ(user.shown(), std::vector<unsigned long>{P::kLogonDialog});
  }
}

MessageBox mismatchBox() {
  MessageBox box;
  box.textId = 5700;
  box.text = "differ";
  box.icon = MessageBox::Icon::kWarning;
  return box;
}

TEST_P(WindowTest, TheChangeDialogStaysOpenUntilBothEntriesAgree) {
  ScriptedUser user(
      driver(),
      {[](FrameWindow& w, Driver& d) {
         EXPECT_EQ(d.shownText(w, P::kSystemName), "SYS1");
         EXPECT_EQ(d.shownText(w, P::kShownUserId), "ANN");
         EXPECT_FALSE(d.shownEnabled(w, P::kChangeOk));
         d.type(w, P::kNewPassword, "abcdefghijkl");
         EXPECT_EQ(d.shownText(w, P::kNewPassword), "abcdefghij") << "ten characters at most";
         EXPECT_FALSE(d.shownEnabled(w, P::kChangeOk)) << "one field is still empty";
         d.type(w, P::kNewPasswordAgain, "abcdefghiX");
         EXPECT_TRUE(d.shownEnabled(w, P::kChangeOk));
         d.press(w, P::kChangeOk);  // the entries differ: the second script answers the box
         EXPECT_TRUE(d.shownVisible(w)) << "the dialog stays open";
         d.type(w, P::kNewPasswordAgain, "abcdefghij");
         d.press(w, P::kSavePassword);
         EXPECT_TRUE(d.shownChecked(w, P::kSavePassword));
         d.press(w, P::kChangeOk);
       },
       [](FrameWindow& w, Driver& d) {
         EXPECT_EQ(d.shownText(w, 0), "differ");
         d.press(w, static_cast<merl::ui::ControlId>(BoxAnswer::kOk));
       }});
  ChangePasswordBox box{"SYS1", "ANN", "", "", false, kTexts, mismatchBox()};
  EXPECT_EQ(WindowLogonPrompt().changePassword(box), BoxAnswer::kOk);
  EXPECT_EQ(box.newPassword, "abcdefghij");
  EXPECT_EQ(box.again, "abcdefghij");
  EXPECT_TRUE(box.savePassword);
  EXPECT_EQ(user.shown(), (std::vector<unsigned long>{P::kChangePasswordDialog, 5700}));
}

TEST_P(WindowTest, TheChangeDialogCancelledOrClosedLeavesTheBox) {
  const Script scripts[] = {[](FrameWindow& w, Driver& d) { d.press(w, P::kChangeCancel); },
                            [](FrameWindow& w, Driver& d) { d.close(w); }};
  for (const Script& script : scripts) {
    ScriptedUser user(driver(), {[&](FrameWindow& w, Driver& d) {
                        EXPECT_TRUE(d.shownChecked(w, P::kSavePassword)) << "as the box says";
                        d.type(w, P::kNewPassword, "new");
                        d.type(w, P::kNewPasswordAgain, "new");
                        script(w, d);
                      }});
    ChangePasswordBox box{"SYS1", "ANN", "", "", true, kTexts, mismatchBox()};
    EXPECT_EQ(WindowLogonPrompt().changePassword(box), BoxAnswer::kCancel);
    EXPECT_EQ(box.newPassword, "");
    EXPECT_TRUE(box.savePassword);
  }
}

struct BoxCase {
  const char* name;
  MessageBox::Buttons buttons;
  BoxAnswer defaultAnswer;
  Script script;
  BoxAnswer answer;
};

Script pressing(BoxAnswer answer) {
  return [answer](FrameWindow& w, Driver& d) { d.press(w, static_cast<merl::ui::ControlId>(answer)); };
}
const Script kEnter = [](FrameWindow& w, Driver& d) { d.enter(w); };
const Script kClose = [](FrameWindow& w, Driver& d) { d.close(w); };

const BoxCase kBoxCases[] = {
    {"EnterTakesTheDefaultNo", MessageBox::Buttons::kYesNo, BoxAnswer::kNo, kEnter, BoxAnswer::kNo},
    {"EnterTakesTheDefaultYes", MessageBox::Buttons::kYesNo, BoxAnswer::kYes, kEnter,
     BoxAnswer::kYes},
    {"Yes", MessageBox::Buttons::kYesNo, BoxAnswer::kNo, pressing(BoxAnswer::kYes), BoxAnswer::kYes},
    {"No", MessageBox::Buttons::kYesNo, BoxAnswer::kYes, pressing(BoxAnswer::kNo), BoxAnswer::kNo},
    {"AQuestionClosedIsNo", MessageBox::Buttons::kYesNo, BoxAnswer::kYes, kClose, BoxAnswer::kNo},
    {"Ok", MessageBox::Buttons::kOk, BoxAnswer::kOk, pressing(BoxAnswer::kOk), BoxAnswer::kOk},
    {"ANoteClosedIsOk", MessageBox::Buttons::kOk, BoxAnswer::kOk, kClose, BoxAnswer::kOk},
};

TEST_P(WindowTest, AMessageBoxAnswersWithTheButtonItsUserChose) {
  for (const BoxCase& c : kBoxCases) {
    SCOPED_TRACE(c.name);
    MessageBox box;
    box.textId = 5701;
    box.title = "Question";
    box.text = "Change the password of ANN on SYS1?";
    box.buttons = c.buttons;
    box.defaultAnswer = c.defaultAnswer;
    ScriptedUser user(driver(), {[&](FrameWindow& w, Driver& d) {
                        EXPECT_EQ(d.shownText(w, 0), box.text);
                        c.script(w, d);
                      }});
    EXPECT_EQ(merl::ui::showMessageBox(box), c.answer);
    EXPECT_EQ(user.shown(), std::vector<unsigned long>{5701});
  }
}

// Records the commands a window's handler hears.
class CommandRecorder : public merl::ui::WindowHandler {
 public:
  bool command(FrameWindow&, merl::ui::ControlId id) override {
    commands.push_back(id);
    return true;
  }
  std::vector<merl::ui::ControlId> commands;
};

TEST_P(WindowTest, AFrameHearsTheMenuItemsChosenAndNotTheDisabledOnes) {
  CommandRecorder recorder;
  std::unique_ptr<FrameWindow> frame;
  onGui([&] {
    frame = std::make_unique<FrameWindow>(merl::ui::WindowKind::kFrame, "Frame");
    merl::ui::Menu& file = frame->menuBar().addSubmenu(10, "File");
    file.addCommand(11, "Open");
    file.addCommand(12, "Close");
    merl::ui::Menu& more = file.addSubmenu(13, "More");
    more.addCommand(14, "Refresh");
    frame->menuChanged();
    frame->setMenuItemEnabled(12, false);
    frame->addHandler(&recorder);
    frame->show();
  });
  onGui([&] {
    driver().chooseMenuItem(*frame, 11);
    driver().chooseMenuItem(*frame, 12);
    driver().closeMenus(*frame);
    driver().chooseMenuItem(*frame, 14);
    frame.reset();
  });
  EXPECT_EQ(recorder.commands, (std::vector<merl::ui::ControlId>{11, 14}));
}

TEST_P(WindowTest, AHelpWindowNamesItsLibrariesAndShowsThePanelAskedFor) {
  using merl::ui::HelpWindow;
  HelpWindow help("Editor Help", "A.HLP");
  help.addLibraries("B.HLP C.HLP");
  EXPECT_EQ(help.libraries(), "A.HLP B.HLP C.HLP");
  EXPECT_FALSE(help.visible());
  help.showPanel(16128);
  EXPECT_EQ(help.panel(), 16128u);
  onGui([&] {
    FrameWindow* frame = FrameWindow::fromHandle(help.handle());
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->title(), "Editor Help");
    EXPECT_TRUE(driver().shownVisible(*frame));
    const std::string libraries = driver().shownText(*frame, HelpWindow::kLibrariesId);
    EXPECT_NE(libraries.find("A.HLP B.HLP C.HLP"), std::string::npos) << libraries;
    EXPECT_NE(driver().shownText(*frame, HelpWindow::kPanelId).find("16128"), std::string::npos);
  });
}

MERL_ON_EACH_BACKEND(WindowTest);

}  // namespace
