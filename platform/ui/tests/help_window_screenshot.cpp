// The help window on a real display (run under Xvfb: xvfb-run): made for two help libraries,
// showing a panel, checked and saved as help_window.png into the folder given. Exits 1 when a
// check fails.
//
//   xvfb-run -a help_window_screenshot build/ci/screenshots

#include <QGuiApplication>

#include "platform/ui/back_end.h"
#include "platform/ui/frame_window.h"
#include "platform/ui/help_window.h"
#include "platform/ui/qt/testing/screenshots.h"

int main(int argc, char** argv) {
  merl::ui::testing::Screenshots shots;
  if (const int status = shots.open(argc, argv)) return status;
  merl::ui::Backend& backend = merl::ui::currentBackend();
  merl::ui::HelpWindow help("MERL Editor Help", "KTXEDIT.HLP");
  help.addLibraries("KTXMENU.HLP");
  help.showPanel(16156);
  merl::ui::callOnGuiThread(backend, [&] {
    if (QGuiApplication::platformName() != "xcb") shots.fail("the platform is not the X display's");
    merl::ui::FrameWindow* frame = merl::ui::FrameWindow::fromHandle(help.handle());
    if (!frame)
      shots.fail("help_window: there is no window");
    else
      shots.capture(*frame, "help_window");
  });
  return shots.failures() == 0 ? 0 : 1;
}
