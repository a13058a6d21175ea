// The dialogs answered by an editor script's "@answer" lines (control ids with text or check
// states), as the editor answers them in its headless runs.

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "outside/KTXOPEN/bsur_new_dialog.h"
#include "outside/KTXOPEN/i_file600_dialog.h"
#include "outside/KTXOPEN/i_properties_dialog.h"
#include "outside/KTXWMN40/editor.h"
#include "outside/KTXWMN40/script.h"
#include "platform/ui/back_end.h"

namespace {

using merl::ktxopen::DialogParms;
using D = IFile600Dialog;
using P = IPropertiesDialog;

const DialogParms kParms{0, 6144};

struct AnswerCase {
  const char* answer;
  std::function<std::string()> run;  // shows a dialog, returns what it answered
  const char* answered;
};

std::string openDialog(D::Settings settings) {
  D dialog(0, settings.setFileName("start.txt"), D::defaultStyle(), kParms);
  const int result = dialog.showModally();
  return std::to_string(result) + " " + dialog.fileName() + " " + dialog.sourceType() + " " +
         std::to_string(dialog.sequenceNumbers()) + std::to_string(dialog.isBrowse()) +
         std::to_string(dialog.prefixChoice());
}

std::string properties() {
  P dialog(0, kParms, PropDlgParms{"RPG", "Payroll", "SYS1", "PAYROLL", 92, 1});
  const int result = dialog.showModally();
  const PropDlgParms& answered = dialog.properties();
  return std::to_string(result) + " " + answered.sourceType + " " +
         std::to_string(answered.recordLength) + " " + std::to_string(answered.sequenceNumbers);
}

std::string newDocument() {
  merl::ktxopen::BsurNewDialog dialog(0, kParms, "TXT", 1);
  const int result = dialog.showModally();
  return std::to_string(result) + " " + dialog.sourceType() + " " +
         std::to_string(dialog.isChecked());
}

TEST(ScriptAnswers, EachDialogAnswersWhatTheScriptSetIt) {
  merl::ui::ScopedBackend headless(merl::ui::headlessBackend());
  const AnswerCase cases[] = {
      {"@answer ok 101=/src/pay.rpg 104=RPGLE 105=on",
       [] { return openDialog(D::Settings().setOpenBrowseDialog("", 0)); },
       "1 /src/pay.rpg RPGLE 110"},
      {"@answer ok 106=off", [] { return openDialog(D::Settings().setOpenBrowseDialog("", 0)); },
       "1 start.txt  000"},
      {"@answer ok 107=on", [] { return openDialog(D::Settings().setGetDialog("", 0)); },
       "1 start.txt  001"},
      {"@answer cancel 101=other", [] { return openDialog(D::Settings().setOpenDialog("", 0)); },
       "0 other  000"},
      {"@answer ok 205=2500 201=CLLE 206=off", properties, "1 CLLE 2500 0"},
      {"@answer cancel 205=2500", properties, "0 RPG 92 1"},
      {"", properties, "0 RPG 92 1"},  // nobody answers: the dialog is closed
      {"@answer ok 21252=cbl 21253=on", newDocument, "1 CBL 1"},  // source type, box
      {"@answer cancel 21252=cbl", newDocument, "0 TXT 0"},
  };
  for (const AnswerCase& c : cases) {
    SCOPED_TRACE(c.answer);
    merl::editor::ScriptRunner runner(merl::editor::Editor::instance(), nullptr);
    runner.line(c.answer);
    EXPECT_EQ(c.run(), c.answered);
  }
}

}  // namespace
