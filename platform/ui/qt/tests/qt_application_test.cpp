// A client application that is itself a Qt application: the library's dialogs come up on the
// application's own event loop. A process of its own: the application's thread is Qt's first.

#include <QApplication>
#include <gtest/gtest.h>

#include <thread>

#include "platform/ui/back_end.h"
#include "platform/ui/logon_prompt.h"
#include "platform/ui/qt/testing/qt_driver.h"
#include "platform/ui/testing/scripted_user.h"

namespace {

using merl::ui::BoxAnswer;
using merl::ui::FrameWindow;
using merl::ui::LogonBox;
using merl::ui::WindowLogonPrompt;
using merl::ui::testing::Driver;
using P = WindowLogonPrompt;

TEST(QtApplication, TheLibrarysDialogsComeUpOnTheApplicationsLoop) {
  int argc = 1;
  char name[] = "client";
  char* argv[] = {name, nullptr};
  QApplication app(argc, argv);
  ASSERT_NE(merl::ui::qtBackend(), nullptr);
  merl::ui::ScopedBackend scoped(*merl::ui::qtBackend());
  EXPECT_TRUE(merl::ui::isGuiThread()) << "the application's thread is the GUI thread";

  merl::ui::testing::QtDriver driver;
  std::thread::id dialogThread;
  merl::ui::testing::ScriptedUser user(driver, {[&](FrameWindow& w, Driver& d) {
                                          dialogThread = std::this_thread::get_id();
                                          d.type(w, P::kUserId, "ANN");
                                          d.press(w, P::kLogonOk);
                                        }});
  BoxAnswer answer = BoxAnswer::kCancel;
  LogonBox box{"SYS1", "", "", "", true, ""};
  std::thread library([&] {
    answer = WindowLogonPrompt().logon(box);
    QMetaObject::invokeMethod(&app, [] { QApplication::quit(); }, Qt::QueuedConnection);
  });
  QApplication::exec();
  library.join();
  EXPECT_EQ(dialogThread, std::this_thread::get_id());
  EXPECT_EQ(answer, BoxAnswer::kOk);
  EXPECT_EQ(box.userId, "ANN");
}

}  // namespace
