// Shows each window of the system on a real display (run under Xvfb: xvfb-run), checks that it
// came up as a window of the display with a title and nothing of its texts cut off, and saves a
// screenshot of it as a PNG into the folder given: logon.png, change_password.png,
// message_box.png, progress.png, info_area.png. Exits 1 when a window fails a check.
//
//   xvfb-run -a window_screenshots build/ci/screenshots

#include <dlfcn.h>

#include <QApplication>
#include <QGuiApplication>
#include <QMenu>
#include <cstdio>
#include <string>

#include "platform/resource/resource_table.h"
#include "platform/ui/back_end.h"
#include "platform/ui/logon_prompt.h"
#include "platform/ui/qt/testing/qt_driver.h"
#include "platform/ui/qt/testing/screenshots.h"
#include "platform/ui/testing/scripted_user.h"
#include "utility/windows/my_info_area.h"
#include "utility/windows/progress_indicator.h"

namespace {

// The help texts of the menu items of the information area's frame (text id base 200), which
// the area reads from this program as its resource library.
constexpr merl::ResourceText kHelpTexts[] = {
    {213, "Opens the library list of the selected library."},
    {217, "Closes the library list."},
    {218, "Stops reading the library list."},
    {221, "Tells the version of the program."},
};
static_assert(merl::resourceTableSorted(kHelpTexts));

}  // namespace

extern "C" __attribute__((visibility("default"))) const char* merlResourceString(unsigned long id) {
  return merl::findResourceText(kHelpTexts, id);
}

namespace {

using merl::ui::FrameWindow;
using merl::ui::testing::Driver;
using merl::ui::testing::QtDriver;
using P = merl::ui::WindowLogonPrompt;

merl::ui::testing::Screenshots* shots = nullptr;

void fail(const std::string& what) { shots->fail(what); }

void capture(FrameWindow& window, const std::string& name, const QRect& extra = {}) {
  shots->capture(window, name, extra);
}

}  // namespace

int main(int argc, char** argv) {
  merl::ui::testing::Screenshots screenshots;
  if (const int status = screenshots.open(argc, argv)) return status;
  shots = &screenshots;
  QtDriver driver;
  merl::ui::GuiLease lease;
  if (!lease) {
    std::fprintf(stderr, "FAILED: no display\n");
    return 1;
  }
  merl::ui::callOnGuiThread([] {
    if (QGuiApplication::platformName() != "xcb") fail("the platform is not the X display's");
  });

  // The dialogs and a message box, as the run-time library shows them.
  merl::ui::testing::ScriptedUser user(
      driver, {[](FrameWindow& w, Driver& d) {
                 d.type(w, P::kUserId, "ANN");
                 d.type(w, P::kPassword, "secret");
                 capture(w, "logon");
                 d.press(w, P::kLogonCancel);
               },
               [](FrameWindow& w, Driver& d) {
                 d.type(w, P::kNewPassword, "new1");
                 d.type(w, P::kNewPasswordAgain, "new1");
                 capture(w, "change_password");
                 d.press(w, P::kChangeCancel);
               },
               [](FrameWindow& w, Driver& d) {
                 capture(w, "message_box");
                 d.press(w, static_cast<merl::ui::ControlId>(merl::ui::BoxAnswer::kNo));
               }});
  P prompt;
  merl::ui::LogonBox logon{"SYSTEM1", "", "", "", true, "GWQCLOG9"};
  prompt.logon(logon);
  merl::ui::ChangePasswordBox change{"SYSTEM1", "ANN", "", "", true, "GWQCLOG9", {}};
  prompt.changePassword(change);
  merl::ui::MessageBox question;
  question.title = "Host Connection";
  question.text = "The password of user ANN on the host system SYSTEM1 has expired. Change it now?";
  question.buttons = merl::ui::MessageBox::Buttons::kYesNo;
  question.icon = merl::ui::MessageBox::Icon::kQuestion;
  prompt.message(question);

  // The progress window with every part.
  {
    ProgressIndicator progress(
        {ProgressIndicator::kText1 | ProgressIndicator::kText2 | ProgressIndicator::kText3 |
             ProgressIndicator::kCloseButton | ProgressIndicator::kStopButton,
         nullptr, "Receiving members", "Library: QGPL", "File: QRPGLESRC", "Member: ORDERENTRY"});
    progress.display();
    merl::ui::callOnGuiThread([&] { capture(progress.frame(), "progress"); });
  }

  // A frame with a menu and its information area, the menu open.
  merl::ui::callOnGuiThread([&] {
    FrameWindow frame(merl::ui::WindowKind::kFrame, "Library list");
    merl::ui::Menu& file = frame.menuBar().addSubmenu(10, "File");
    file.addCommand(13, "Open");
    file.addCommand(17, "Close");
    file.addCommand(18, "Stop");
    frame.menuBar().addSubmenu(20, "Help").addCommand(21, "About");
    frame.menuChanged();
    frame.setMenuItemEnabled(18, false);
    const char* const libraries[] = {"QGPL        General purpose library",
                                     "QTEMP       Temporary library of the job",
                                     "ORDERS      Order entry programs and files"};
    for (int row = 0; row < 3; ++row) {
      merl::ui::Control line;
      line.id = static_cast<merl::ui::ControlId>(100 + row);
      line.text = libraries[row];
      line.cell = {row, 0, 1};
      frame.addControl(line);
    }
    myInfoArea area(&frame, merl::ModuleHandle{::dlopen(nullptr, RTLD_NOW)}, 500);
    area.setTextIdBase(200).setDisabledText("Not available now").setInactiveText("Ready");
    frame.fitToContent();
    frame.show();
    driver.hoverMenuItem(frame, 13);
    QRect menus;
    if (QWidget* popup = QApplication::activePopupWidget()) menus = popup->frameGeometry();
    if (area.itemText(13) != "Opens the library list of the selected library.")
      fail("info_area: the help text of the hovered item is \"" + area.itemText(13) + "\"");
    capture(frame, "info_area", menus);
    driver.closeMenus(frame);
  });
  return screenshots.failures() == 0 ? 0 : 1;
}
