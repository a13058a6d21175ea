// The library-list window as Qt shows it (on Qt's offscreen platform), driven through its
// widgets: it opens with its controls, a server chosen from the server box, a name added, and
// closes.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QWidget>
#include <string>
#include <vector>

#include "platform/base/merl_home.h"
#include "platform/ui/qt/testing/qt_test.h"
#include "request/ktxcreq.h"
#include "request/services/library_list/libl_window.h"
#include "runtime/testing/text_files.h"

namespace {

using merl::ui::ControlId;
using merl::ui::FrameWindow;
using merl::ui::testing::Driver;
using merl::ui::testing::QtDriver;
using W = merl::request::LiblWindow;

using LiblWindowQt = merl::ui::testing::QtTest<>;

TEST_F(LiblWindowQt, OpensWithItsControlsAndCloses) {
  wvcc::testing::writeTextFile(merl::nvkcomDir() / "GWQCTCP.TBL", "TSYS1\nTSYS2\n");
  bool acted = false;
  merl::ui::testing::ScriptedUser& user = answer({[&](FrameWindow& w, Driver& d) {
    acted = true;
    EXPECT_TRUE(d.shownVisible(w));
    EXPECT_NE(QtDriver::control<QGroupBox>(w, W::kHostGroup), nullptr);
    EXPECT_NE(QtDriver::control<QGroupBox>(w, W::kWantedGroup), nullptr);
    EXPECT_NE(QtDriver::control<QListWidget>(w, W::kHostList), nullptr);
    ASSERT_NE(QtDriver::control<QListWidget>(w, W::kWantedList), nullptr);
    ASSERT_NE(QtDriver::control<QLineEdit>(w, W::kNameField), nullptr);
    for (ControlId id : {W::kSaveAndClose, W::kSave, W::kClose, W::kAdd, W::kRemove})
      EXPECT_NE(QtDriver::control<QPushButton>(w, id), nullptr) << id;
    EXPECT_EQ(d.shownItems(w, W::kServerBox), (std::vector<std::string>{"TSYS1", "TSYS2"}));
    EXPECT_FALSE(d.shownEnabled(w, W::kNameField));
    EXPECT_FALSE(d.shownEnabled(w, W::kAdd));

    // A server without a host connection: nothing to list, but its list can be edited.
    d.select(w, W::kServerBox, 1);
    EXPECT_EQ(d.shownText(w, W::kServerBox), "TSYS2");
    EXPECT_TRUE(d.shownEnabled(w, W::kNameField));
    d.type(w, W::kNameField, "LIBA");
    EXPECT_TRUE(d.shownEnabled(w, W::kAdd));
    d.enter(w);
    EXPECT_EQ(d.shownItems(w, W::kWantedList), std::vector<std::string>{"LIBA"});
    EXPECT_EQ(d.shownText(w, W::kNameField), "");
    d.enterItem(w, W::kWantedList, 0);
    EXPECT_EQ(d.shownText(w, W::kNameField), "LIBA");
    EXPECT_TRUE(d.shownEnabled(w, W::kRemove));
    d.press(w, W::kClose);
  }});
  EXPECT_EQ(VDELibl(nullptr, nullptr), 0);
  EXPECT_TRUE(acted);
  EXPECT_EQ(user.shown(), std::vector<unsigned long>{311});
}

}  // namespace
