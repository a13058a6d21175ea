// The new-document dialog answered by a scripted user on each back end: what its user sees, and
// what it answers for what the user did.

#include "outside/KTXOPEN/bsur_new_dialog.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/ui/qt/testing/test_back_ends.h"
#include "platform/ui/testing/scripted_user.h"

namespace {

using merl::ktxopen::DialogParms;
using merl::ui::FrameWindow;
using merl::ui::testing::Driver;
using merl::ui::testing::ScriptedUser;
using D = merl::ktxopen::BsurNewDialog;

class NewDialogTest : public merl::ui::testing::BackendTest {
 protected:
  DialogParms parms_{0, 6144};
};

TEST_P(NewDialogTest, AnswersWhatItsUserChose) {
  constexpr merl::ui::ControlId kTitleBar = 0;  // closed from its title bar
  struct Case {
    const char* what;
    int named;
    bool checked, enabled;
    const char* typed;  // null: the field is left alone
    bool pressBox;
    merl::ui::ControlId ending;
    int result;
    const char* sourceType;
    bool checkedAfter;
  } cases[] = {
      {"OK with a new type and the box changed", 1, true, true, " rpgle ", true, D::kOk, 1,
       "RPGLE", false},
      {"OK as it came", 1, false, true, nullptr, false, D::kOk, 1, "TXT", false},
      {"Cancel keeps the settings", 0, true, true, "CBL", true, D::kCancel, 0, "TXT", true},
      {"closed from its title bar is Cancel", 1, false, true, "CBL", true, kTitleBar, 0, "TXT",
       false},
      {"a disabled box cannot be changed", 1, true, false, nullptr, true, D::kOk, 1, "TXT", true},
      {"the field takes at most ten characters", 0, false, true, "ABCDEFGHIJKL", false, D::kOk, 1,
       "ABCDEFGHIJ", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    D dialog(0, parms_, "TXT", c.named);
    dialog.setFileName("/home/me/a b.txt");
    dialog.setChecked(c.checked);
    dialog.enableCheckBox(c.enabled);
    std::string fileShown, boxText, typeShown;
    bool boxEnabled = true, boxChecked = false, fileRow = false;
    ScriptedUser user(driver(), {[&](FrameWindow& w, Driver& d) {
                        fileRow = w.control(D::kFileName) != nullptr;
                        if (fileRow) fileShown = d.shownText(w, D::kFileName);
                        typeShown = d.shownText(w, D::kSourceType);
                        boxText = d.shownText(w, D::kCheckBox);
                        boxEnabled = d.shownEnabled(w, D::kCheckBox);
                        boxChecked = d.shownChecked(w, D::kCheckBox);
                        if (c.typed) d.type(w, D::kSourceType, c.typed);
                        if (c.pressBox && d.shownEnabled(w, D::kCheckBox))
                          d.press(w, D::kCheckBox);
                        if (c.ending == kTitleBar) {
                          d.close(w);
                        } else {
                          d.press(w, c.ending);
                        }
                      }});
    EXPECT_EQ(dialog.showModally(), c.result);
    EXPECT_EQ(dialog.result(), c.result);
    EXPECT_EQ(user.shown(), std::vector<unsigned long>{D::kResourceId});
    EXPECT_EQ(dialog.sourceType(), c.sourceType);
    EXPECT_EQ(dialog.isChecked(), c.checkedAfter);
    EXPECT_EQ(fileRow, c.named != 0);
    EXPECT_EQ(fileShown, c.named ? "/home/me/a b.txt" : "");
    EXPECT_EQ(typeShown, "TXT");
    EXPECT_NE(boxText.find(c.named ? "Sequence numbers" : "without sequence numbers"),
              std::string::npos)
        << boxText;
    EXPECT_EQ(boxEnabled, c.enabled);
    EXPECT_EQ(boxChecked, c.checked);
  }
}

MERL_ON_EACH_BACKEND(NewDialogTest);

}  // namespace
