// A program that runs Qt's event loop itself: the library's dialogs, asked for on a thread of the
// library, come up on the program's loop; when that loop ends under a dialog (the display is
// lost), the dialog is cancelled. A process of its own: the program's thread is Qt's first.

#include <gtest/gtest.h>

#include <thread>

#include "platform/ui/back_end.h"
#include "platform/ui/logon_prompt.h"
#include "platform/ui/qt/testing/qt_test.h"

namespace {

using merl::ui::BoxAnswer;
using merl::ui::FrameWindow;
using merl::ui::LogonBox;
using merl::ui::WindowLogonPrompt;
using merl::ui::testing::Driver;
using P = WindowLogonPrompt;

using QtProgramLoop = merl::ui::testing::QtTest<>;

TEST_F(QtProgramLoop, DialogsOfLibraryThreadsComeUpOnTheProgramsLoop) {
  std::thread::id programThread;
  std::thread::id dialogThread;
  answer({[&](FrameWindow& w, Driver& d) {
            dialogThread = std::this_thread::get_id();
            d.type(w, P::kUserId, "ANN");
            d.type(w, P::kPassword, "pw");
            d.press(w, P::kLogonOk);
          },
          [](FrameWindow& w, Driver& d) {
            d.type(w, P::kUserId, "BOB");
            merl::ui::quitEventLoop();  // the loop ends with the dialog up
          }});
  BoxAnswer first = BoxAnswer::kCancel;
  BoxAnswer second = BoxAnswer::kOk;
  LogonBox box{"SYS1", "", "", "", true, ""};
  LogonBox lost{"SYS2", "", "", "", true, ""};
  std::thread library;
  const bool ran = merl::ui::runEventLoop([&] {
    programThread = std::this_thread::get_id();
    EXPECT_TRUE(merl::ui::isGuiThread());
    library = std::thread([&] {
      EXPECT_FALSE(merl::ui::isGuiThread());
      first = WindowLogonPrompt().logon(box);
      second = WindowLogonPrompt().logon(lost);
    });
  });
  library.join();
  EXPECT_TRUE(ran);
  EXPECT_EQ(dialogThread, programThread);
  EXPECT_EQ(first, BoxAnswer::kOk);
  EXPECT_EQ(box.userId, "ANN");
  EXPECT_EQ(second, BoxAnswer::kCancel);
  EXPECT_EQ(lost.userId, "") << "a cancelled dialog leaves the box";
}

}  // namespace
