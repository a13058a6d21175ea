// The server dialog as Qt shows it (on Qt's offscreen platform), driven through its widgets: it
// opens with its controls, a name is typed and saved, a line selected, and it closes.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QWidget>
#include <string>
#include <vector>

#include "platform/ui/qt/testing/qt_test.h"
#include "registry/server_dialog.h"
#include "registry/tests/registry_fixture.h"

namespace merl::registry::testing {
namespace {

using merl::ui::ControlId;
using merl::ui::FrameWindow;
using merl::ui::testing::Driver;
using merl::ui::testing::QtDriver;
using Lines = std::vector<std::string>;
using W = ServerDialog;

using ServerDialogQt = merl::ui::testing::QtTest<RegistryTest>;

TEST_F(ServerDialogQt, OpensWithItsControlsSavesAServerAndCloses) {
  define("SRVB", 1, "ZR/600", 0);
  bool acted = false;
  merl::ui::testing::ScriptedUser& user = answer({[&](FrameWindow& w, Driver& d) {
    acted = true;
    EXPECT_TRUE(d.shownVisible(w));
    EXPECT_EQ(QtDriver::topWidget(w)->windowTitle().toStdString(), "Host Servers");
    ASSERT_NE(QtDriver::control<QLineEdit>(w, W::kServerBox), nullptr);
    ASSERT_NE(QtDriver::control<QListWidget>(w, W::kServerBox), nullptr);
    EXPECT_TRUE(QtDriver::control<QListWidget>(w, W::kServerBox)->font().fixedPitch() ||
                QtDriver::control<QListWidget>(w, W::kServerBox)->font().pointSize() == 12);
    for (ControlId id : {W::kKeepActive, W::kZrHost})
      EXPECT_NE(QtDriver::control<QCheckBox>(w, id), nullptr) << id;
    for (ControlId id : {W::kDelete, W::kStop, W::kSaveAndClose, W::kSave, W::kClose, W::kHelp})
      EXPECT_NE(QtDriver::control<QPushButton>(w, id), nullptr) << id;
    // A configured line says whether its definition marks a ZR/600 host.
    EXPECT_EQ(d.shownItems(w, W::kServerBox),
              (Lines{"LOCAL       LOCAL", "SRVB        Configured"}));
    EXPECT_FALSE(d.shownEnabled(w, W::kKeepActive));
    EXPECT_FALSE(d.shownEnabled(w, W::kSave));

    d.type(w, W::kServerBox, "NEWSRV");
    EXPECT_TRUE(d.shownEnabled(w, W::kKeepActive));
    EXPECT_TRUE(d.shownEnabled(w, W::kSave));
    d.press(w, W::kZrHost);
    d.press(w, W::kSave);
    EXPECT_EQ(d.shownItems(w, W::kServerBox),
              (Lines{"LOCAL       LOCAL", "SRVB        Configured", "NEWSRV      ZR/600"}));
    EXPECT_EQ(d.shownSelection(w, W::kServerBox), 2);
    EXPECT_EQ(d.shownText(w, W::kServerBox), "NEWSRV");
    EXPECT_TRUE(d.shownEnabled(w, W::kDelete));

    d.select(w, W::kServerBox, 1);
    EXPECT_EQ(d.shownText(w, W::kServerBox), "SRVB");
    EXPECT_TRUE(d.shownChecked(w, W::kKeepActive));
    EXPECT_FALSE(d.shownChecked(w, W::kZrHost));
    // Saved as a ZR/600 host, its line says so, in its place and still selected.
    d.press(w, W::kZrHost);
    d.press(w, W::kSave);
    EXPECT_EQ(d.shownItems(w, W::kServerBox),
              (Lines{"LOCAL       LOCAL", "SRVB        ZR/600", "NEWSRV      ZR/600"}));
    EXPECT_EQ(d.shownSelection(w, W::kServerBox), 1);
    EXPECT_EQ(d.shownText(w, W::kServerBox), "SRVB");
    EXPECT_TRUE(d.shownChecked(w, W::kZrHost));
    d.press(w, W::kClose);
  }});
  EXPECT_EQ(SMSDLGprompt(nullptr, nullptr), 1);
  EXPECT_TRUE(acted);
  EXPECT_EQ(user.shown(), std::vector<unsigned long>{W::kFrameId});
  ServerDefinition definition{};
  ASSERT_EQ(smsReadServerDef(smsSettingsPath(), "NEWSRV", &definition), 1);
  EXPECT_EQ(definition.zrHost, 1U);
  EXPECT_EQ(definition.keepActive, 0);
}

}  // namespace
}  // namespace merl::registry::testing
