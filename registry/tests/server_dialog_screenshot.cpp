// The server dialog on a real display (run under Xvfb: xvfb-run), with active and configured
// servers listed (a configured line says whether its definition marks a ZR/600 host) and a
// configured server selected, checked and saved as server_dialog.png into the folder given; then
// its help window, shown by the help button, as server_dialog_help.png. Exits 1 when a check
// fails.
//
//   xvfb-run -a server_dialog_screenshot build/ci/screenshots

#include <QGuiApplication>
#include <cstdio>
#include <cstring>
#include <string>

#include "common/active_server_table.h"
#include "platform/ui/back_end.h"
#include "platform/ui/qt/testing/qt_driver.h"
#include "platform/ui/qt/testing/screenshots.h"
#include "platform/ui/testing/scripted_user.h"
#include "registry/ktxccdlg.h"
#include "registry/server_definitions.h"
#include "registry/server_dialog.h"
#include "registry/settings_path.h"

namespace {

using merl::ui::FrameWindow;
using merl::ui::testing::Driver;
using W = merl::registry::ServerDialog;

void define(const char* name, std::uint8_t keepActive, std::uint32_t zrHost) {
  ServerDefinition definition{};
  definition.keepActive = keepActive;
  definition.zrHost = zrHost;
  std::strncpy(definition.name, name, sizeof definition.name - 1);
  std::strncpy(definition.hostType, "ZR/600", sizeof definition.hostType - 1);
  merl::registry::ensureSettingsPath();
  MERLProfile profile(merl::registry::smsSettingsPath().c_str(), merl::registry::kIniFileName, 0);
  profile.setBinary(name,
                    std::string(reinterpret_cast<const char*>(&definition), sizeof definition),
                    merl::registry::kServersApplication);
}

}  // namespace

int main(int argc, char** argv) {
  merl::ui::testing::Screenshots shots;
  if (const int status = shots.open(argc, argv)) return status;
  XCB xcb{};
  xcb.keepActive = 1;
  for (const char* name : {"ORDERS", "PAYROLL"})
    if (SMSDLGregister(name, "600", &xcb) != 0) {
      std::fprintf(stderr, "FAILED: %s cannot be registered\n", name);
      return 1;
    }
  define("STOCK", 1, 0);
  define("TESTSYS", 0, 1);

  merl::ui::testing::QtDriver driver;
  merl::ui::testing::ScriptedUser user(
      driver, {[&](FrameWindow& w, Driver& d) {
        if (QGuiApplication::platformName() != "xcb")
          shots.fail("the platform is not the X display's");
        d.type(w, W::kServerBox, "stock");
        if (d.shownSelection(w, W::kServerBox) != 3) shots.fail("stock: its line is not selected");
        // Its definition marks no ZR/600 host: neither its line nor its box says it does.
        const auto items = d.shownItems(w, W::kServerBox);
        if (items.size() != 5 || items[3] != "STOCK       Configured" ||
            items[4] != "TESTSYS     ZR/600" || d.shownChecked(w, W::kZrHost))
          shots.fail("stock: the list or the box says ZR/600");
        shots.capture(w, "server_dialog");
        d.press(w, W::kHelp);
        const auto* help = dynamic_cast<W&>(w).helpWindow();
        FrameWindow* frame = help ? FrameWindow::fromHandle(help->handle()) : nullptr;
        if (!frame || !help->visible())
          shots.fail("help: the help window is not shown");
        else
          shots.capture(*frame, "server_dialog_help");
        d.press(w, W::kClose);
      }});
  if (SMSDLGprompt(nullptr, nullptr) != 1) shots.fail("server_dialog: SMSDLGprompt failed");
  if (user.shown().empty()) shots.fail("server_dialog: the dialog did not come up");
  ExitProc(0);
  return shots.failures() == 0 ? 0 : 1;
}
