// The dialog library's dialogs on a real display (run under Xvfb: xvfb-run): each one made, shown
// modally, checked and saved as ktxopen_<name>.png into the folder given. Exits 1 when a check
// fails.
//
//   xvfb-run -a ktxopen_screenshots build/ci/screenshots

#include <QGuiApplication>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "outside/KTXOPEN/bsur_file_patterns_dialog.h"
#include "outside/KTXOPEN/bsur_new_dialog.h"
#include "outside/KTXOPEN/bsur_source_types_dialog.h"
#include "outside/KTXOPEN/i_file600_dialog.h"
#include "outside/KTXOPEN/i_properties_dialog.h"
#include "platform/ui/gui_thread.h"
#include "platform/ui/qt/testing/qt_driver.h"
#include "platform/ui/qt/testing/screenshots.h"
#include "platform/ui/testing/scripted_user.h"

namespace {

using merl::ktxopen::DialogParms;
using merl::ktxopen::ModalDialog;
using merl::ui::FrameWindow;
using merl::ui::testing::Driver;

struct Shot {
  const char* name;
  std::function<std::unique_ptr<ModalDialog>()> make;
};

std::unique_ptr<ModalDialog> fileDialog(IFile600Dialog::Settings settings) {
  static IFile600DialogHandler handler;
  static const DialogParms parms{0, 6144};
  settings.setFileName((std::filesystem::current_path() / "PAYROLL.RPG").string())
      .setFilePattern("*");
  return std::make_unique<IFile600Dialog>(0, &handler, settings, IFile600Dialog::defaultStyle(),
                                          parms);
}

// The new-document dialog of a host member (box set and disabled) or of a document not named yet.
std::unique_ptr<ModalDialog> newDialog(const DialogParms& parms, bool named) {
  using merl::ktxopen::BsurNewDialog;
  auto dialog = std::make_unique<BsurNewDialog>(0, parms, named ? "RPGLE" : "TXT", named ? 1 : 0);
  if (named) dialog->setFileName("<MERLHOST>MYLIB/QRPGSRC(PAYROLL)");
  dialog->setChecked(true);
  dialog->enableCheckBox(!named);
  return dialog;
}

}  // namespace

int main(int argc, char** argv) {
  merl::ui::testing::Screenshots shots;
  if (const int status = shots.open(argc, argv)) return status;
  // One display for all the dialogs, as a program that shows them holds it.
  const merl::ui::GuiLease lease;
  if (!lease) {
    shots.fail("the display cannot be opened");
    return 1;
  }

  const DialogParms parms{0, 6144};
  const Shot all[] = {
      {"open", [] { return fileDialog(IFile600Dialog::Settings().setOpenDialog("", 0)); }},
      {"get", [] { return fileDialog(IFile600Dialog::Settings().setGetDialog("", 0)); }},
      {"save_as", [] { return fileDialog(IFile600Dialog::Settings().setSaveAsDialog("", 0)); }},
      {"properties",
       [&] {
         return std::make_unique<IPropertiesDialog>(
             0, parms, PropDlgParms{"RPG", "Payroll run", "SYS1", "PAYROLL", 92, 1});
       }},
      {"source_types", [&] { return std::make_unique<BsurSourceTypesDialog>(0, parms); }},
      {"file_patterns", [&] { return std::make_unique<BsurFilePatternsDialog>(0, parms); }},
      {"new", [&] { return newDialog(parms, true); }},
      {"new_unnamed", [&] { return newDialog(parms, false); }},
  };
  merl::ui::testing::QtDriver driver;
  for (const Shot& shot : all) {
    const std::string name = std::string("ktxopen_") + shot.name;
    merl::ui::testing::ScriptedUser user(driver, {[&](FrameWindow& w, Driver& d) {
                                           if (QGuiApplication::platformName() != "xcb")
                                             shots.fail("the platform is not the X display's");
                                           if (w.title().empty()) shots.fail(name + ": no title");
                                           shots.capture(w, name);
                                           d.press(w, ModalDialog::kCancel);
                                         }});
    std::unique_ptr<ModalDialog> dialog = shot.make();
    dialog->showModally();
    if (user.shown().empty()) shots.fail(name + ": the dialog did not come up");
  }
  return shots.failures() == 0 ? 0 : 1;
}
