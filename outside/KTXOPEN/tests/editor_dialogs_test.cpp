// The properties dialog and the two association editors answered by a scripted user on each
// back end: what they show, what they answer, and what OK writes to the settings store.

#include <gtest/gtest.h>

#include "outside/KTXOPEN/bsur_file_patterns_dialog.h"
#include "outside/KTXOPEN/bsur_new_dialog.h"
#include "outside/KTXOPEN/bsur_source_types_dialog.h"
#include "outside/KTXOPEN/i_properties_dialog.h"
#include "outside/KTXOPEN/store_lists.h"
#include "platform/ui/qt/testing/test_back_ends.h"
#include "platform/ui/testing/scripted_user.h"
#include "utility/settings/merl_profile.h"

namespace {

using merl::ktxopen::DialogParms;
using merl::ui::FrameWindow;
using merl::ui::testing::Driver;
using merl::ui::testing::ScriptedUser;
using A = merl::ktxopen::AssociationDialog;
using P = IPropertiesDialog;
using Script = ScriptedUser::Script;

class EditorDialogTest : public merl::ui::testing::BackendTest {
 protected:
  void SetUp() override {
    BackendTest::SetUp();
    MERLProfile(merl::ktxopen::kSettingsProfile, merl::ktxopen::kSettingsFile, 1);  // defaults
  }
  static std::optional<std::string> stored(const char* key, const char* application) {
    MERLProfile store(merl::ktxopen::kSettingsProfile, merl::ktxopen::kSettingsFile, 0);
    if (!store.containsKey(key, application)) return std::nullopt;
    return store.textWithKey(key, application);
  }
  DialogParms parms_{0, 6144};
};

const PropDlgParms kGiven{"RPG", "Payroll", "SYS1", "PAYROLL", 92, 1};

struct LengthCase {
  const char* typed;
  std::uint16_t answered;
};

TEST_P(EditorDialogTest, ThePropertiesDialogShowsTheGivenAndAnswersTheConfirmed) {
  const LengthCase cases[] = {{"2500", 2500}, {"65535", 65535}, {"0", 0},
                              {"70000", 92},  {"12a", 92},      {"", 92}};
  for (const LengthCase& c : cases) {
    SCOPED_TRACE(c.typed);
    ScriptedUser user(driver(), {[&](FrameWindow& w, Driver& d) {
                        EXPECT_EQ(d.shownText(w, P::kSystemName), "SYS1");
                        EXPECT_EQ(d.shownText(w, P::kName), "PAYROLL");
                        EXPECT_EQ(d.shownText(w, P::kSourceType), "RPG");
                        EXPECT_EQ(d.shownText(w, P::kDescription), "Payroll");
                        EXPECT_EQ(d.shownText(w, P::kRecordLength), "92");
                        EXPECT_TRUE(d.shownChecked(w, P::kSequenceNumbers));
                        d.type(w, P::kRecordLength, c.typed);
                        d.type(w, P::kDescription, "Payroll run");
                        d.type(w, P::kSourceType, "RPGLE");
                        d.press(w, P::kSequenceNumbers);
                        d.press(w, P::kOk);
                      }});
    P dialog(0, parms_, kGiven);
    EXPECT_EQ(dialog.showModally(), 1);
    const PropDlgParms& answered = dialog.properties();
    EXPECT_EQ(answered.recordLength, c.answered);
    EXPECT_EQ(answered.sourceType, "RPGLE");
    EXPECT_EQ(answered.description, "Payroll run");
    EXPECT_EQ(answered.sequenceNumbers, 0);
    EXPECT_EQ(answered.systemName, "SYS1");
    EXPECT_EQ(answered.name, "PAYROLL");
    EXPECT_EQ(user.shown(), std::vector<unsigned long>{P::kDialogId});
  }
}

TEST_P(EditorDialogTest, ThePropertiesDialogCancelledAnswersTheGiven) {
  ScriptedUser user(driver(), {[](FrameWindow& w, Driver& d) {
                      d.type(w, P::kRecordLength, "100");
                      d.type(w, P::kSourceType, "CL");
                      d.press(w, P::kCancel);
                    }});
  P dialog(0, parms_, kGiven);
  EXPECT_EQ(dialog.showModally(), 0);
  EXPECT_EQ(dialog.properties().recordLength, 92);
  EXPECT_EQ(dialog.properties().sourceType, "RPG");
}

int indexOf(const std::vector<std::string>& items, const std::string& item) {
  const auto at = std::find(items.begin(), items.end(), item);
  EXPECT_NE(at, items.end()) << item;
  return static_cast<int>(at - items.begin());
}

TEST_P(EditorDialogTest, TheSourceTypeEditorWritesItsEditsOnOk) {
  ScriptedUser user(driver(), {[](FrameWindow& w, Driver& d) {
                      const std::vector<std::string> types = d.shownItems(w, A::kList);
                      EXPECT_EQ(types.front(), "RPG") << "in store order";
                      d.select(w, A::kList, indexOf(types, "CL"));
                      EXPECT_EQ(d.shownText(w, A::kKey), "CL");
                      EXPECT_EQ(d.shownText(w, A::kValue), "CL600");
                      d.type(w, A::kValue, "CLX600");
                      d.press(w, A::kSet);
                      d.select(w, A::kList, indexOf(types, "BAS"));
                      d.press(w, A::kRemove);
                      EXPECT_EQ(d.shownText(w, A::kKey), "");
                      d.type(w, A::kKey, "NEWT");
                      d.type(w, A::kValue, "DFT");
                      d.press(w, A::kOk);  // OK sets what the fields hold
                    }});
  BsurSourceTypesDialog dialog(0, parms_);
  EXPECT_EQ(dialog.showModally(), 1);
  const char* table = MERLProfile::applSourceTypeAssoc;
  EXPECT_EQ(stored("CL", table), "CLX600");
  EXPECT_EQ(stored("BAS", table), std::nullopt);
  EXPECT_EQ(stored("NEWT", table), "DFT");
  EXPECT_EQ(stored("RPG", table), "RPG600");
  EXPECT_EQ(user.shown(), std::vector<unsigned long>{BsurSourceTypesDialog::kDialogId});
}

TEST_P(EditorDialogTest, TheSourceTypeEditorCancelledWritesNothing) {
  ScriptedUser user(driver(), {[](FrameWindow& w, Driver& d) {
                      d.type(w, A::kKey, "NEWT");
                      d.type(w, A::kValue, "DFT");
                      d.press(w, A::kSet);
                      d.press(w, A::kCancel);
                    }});
  BsurSourceTypesDialog dialog(0, parms_);
  EXPECT_EQ(dialog.showModally(), 0);
  EXPECT_EQ(stored("NEWT", MERLProfile::applSourceTypeAssoc), std::nullopt);
}

TEST_P(EditorDialogTest, ThePatternEditorKeepsEachPatternInItsTable) {
  ScriptedUser user(driver(), {[](FrameWindow& w, Driver& d) {
                      const std::vector<std::string> patterns = d.shownItems(w, A::kList);
                      EXPECT_EQ(patterns.front(), "*/QRPGSRC(*)") << "host patterns first";
                      d.select(w, A::kList, indexOf(patterns, "*/QCLSRC(*)"));
                      EXPECT_EQ(d.shownText(w, A::kValue), "CL");
                      EXPECT_EQ(d.shownSelection(w, A::kTable), 0) << "host members";
                      d.press(w, A::kRemove);
                      d.select(w, A::kList, indexOf(patterns, "*.CLP"));
                      EXPECT_EQ(d.shownSelection(w, A::kTable), 2) << "workstation files";
                      d.type(w, A::kKey, "src\\*.rpg");
                      d.type(w, A::kValue, "RPGLE");
                      d.press(w, A::kSet);
                      d.type(w, A::kKey, "*/*/NEWSRC/*");
                      d.type(w, A::kValue, "CL");
                      d.select(w, A::kTable, 1);
                      d.press(w, A::kOk);
                    }});
  BsurFilePatternsDialog dialog(0, parms_);
  EXPECT_EQ(dialog.showModally(), 1);
  EXPECT_EQ(stored("*/QCLSRC(*)", MERLProfile::applOS600PatternAssoc), std::nullopt);
  EXPECT_EQ(stored("src/*.rpg", MERLProfile::applLocalPatternAssoc), "RPGLE");
  EXPECT_EQ(stored("*/*/NEWSRC/*", MERLProfile::applPJMPatternAssoc), "CL");
  EXPECT_EQ(stored("*.CLP", MERLProfile::applLocalPatternAssoc), "CLP");
}

// A modal user that sets the fields and answers OK without pressing anything, as an editor
// script's "@answer ok ID=text" does.
TEST_P(EditorDialogTest, AnAnswerThatFillsTheFieldsSetsTheEntry) {
  ScriptedUser user(driver(), {[](FrameWindow& w, Driver&) {
                      w.setText(A::kKey, "*.NEW");
                      w.setText(A::kValue, "TXT");
                      w.dismiss(1);
                    }});
  BsurFilePatternsDialog dialog(0, parms_);
  EXPECT_EQ(dialog.showModally(), 1);
  EXPECT_EQ(stored("*.NEW", MERLProfile::applLocalPatternAssoc), "TXT");
}

TEST_P(EditorDialogTest, EveryDialogCanFailToBeMade) {
  merl::ktxopen::failDialogs(4);
  EXPECT_THROW(P(0, parms_, kGiven), std::bad_alloc);
  EXPECT_THROW(BsurSourceTypesDialog(0, parms_), std::bad_alloc);
  EXPECT_THROW(BsurFilePatternsDialog(0, parms_), std::bad_alloc);
  EXPECT_THROW(merl::ktxopen::BsurNewDialog(0, parms_, "TXT", 1), std::bad_alloc);
  EXPECT_NO_THROW(BsurSourceTypesDialog(0, parms_));
}

MERL_ON_EACH_BACKEND(EditorDialogTest);

}  // namespace
