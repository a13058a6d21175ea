// The new-document dialog on a real display (run under Xvfb: xvfb-run), for a named document and
// for one without a name, checked and saved as bsur_new_dialog.png and bsur_new_dialog_unnamed.png
// into the folder given. Exits 1 when a check fails.
//
//   xvfb-run -a bsur_new_dialog_screenshot build/ci/screenshots

#include <QGuiApplication>
#include <filesystem>

#include "platform/KTXOPEN/bsur_new_dialog.h"
#include "platform/ui/back_end.h"
#include "platform/ui/qt/testing/qt_driver.h"
#include "platform/ui/qt/testing/screenshot_folder.h"
#include "platform/ui/qt/testing/screenshots.h"
#include "platform/ui/testing/scripted_user.h"

int main(int argc, char** argv) {
  using merl::ktxopen::BsurNewDialog;
  using merl::ui::FrameWindow;
  using merl::ui::testing::Driver;
  const std::filesystem::path folder = merl::ui::testing::screenshotFolder(argc, argv);
  if (folder.empty()) return 2;
  merl::ui::testing::Screenshots shots(folder);
  if (!merl::ui::testing::qtBackendChosen()) return 1;
  merl::ui::testing::QtDriver driver;
  auto capture = [&](const char* name) {
    return [&shots, name](FrameWindow& w, Driver& d) {
      if (QGuiApplication::platformName() != "xcb") shots.fail("the platform is not the X display's");
      shots.capture(w, name);
      d.press(w, BsurNewDialog::kCancel);
    };
  };
  merl::ui::testing::ScriptedUser user(
      driver, {capture("bsur_new_dialog"), capture("bsur_new_dialog_unnamed")});
  merl::ktxopen::BsurDlgParms parms;
  BsurNewDialog named(nullptr, parms, "RPGLE", 1);
  named.setFileName("<MERLHOST>MYLIB/QRPGSRC(PAYROLL)");
  named.setChecked(true);
  named.enableCheckBox(false);
  named.showModally();
  BsurNewDialog unnamed(nullptr, parms, "TXT", 0);
  unnamed.setChecked(true);
  unnamed.showModally();
  if (user.shown().size() != 2) shots.fail("bsur_new_dialog: the dialogs did not come up");
  return shots.failures() == 0 ? 0 : 1;
}
