// The window model's lists, combination boxes and buttons as window logic and the user change
// them, on the headless back end.

#include "platform/ui/frame_window.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ui/back_end.h"

namespace {

using merl::ui::Control;
using merl::ui::ControlId;
using merl::ui::ControlKind;
using merl::ui::FrameWindow;

// Records the list events it hears.
class ListEvents : public merl::ui::WindowHandler {
 public:
  void selectionChanged(FrameWindow&, ControlId id) override {
    heard.push_back("select " + std::to_string(id));
  }
  bool itemEntered(FrameWindow&, ControlId id) override {
    heard.push_back("enter " + std::to_string(id));
    return true;
  }
  void listOpened(FrameWindow&, ControlId id) override {
    heard.push_back("open " + std::to_string(id));
  }
  std::vector<std::string> heard;
};

Control control(ControlKind kind, ControlId id) {
  Control c;
  c.kind = kind;
  c.id = id;
  return c;
}

TEST(FrameWindowModel, ListsKeepTheirSelectionWithTheirItems) {
  ASSERT_TRUE(merl::ui::callOnGuiThread([] {
    FrameWindow window(merl::ui::WindowKind::kFrame, "lists");
    ListEvents events;
    window.addHandler(&events);
    window.addControl(control(ControlKind::kListBox, 1));
    window.addControl(control(ControlKind::kComboBox, 2));
    window.setItems(1, {"A", "B", "C"});
    window.select(1, 1);
    window.insertItem(1, 0, "Z");  // before the selection: it moves along
    EXPECT_EQ(window.control(1)->selected, 2);
    window.insertItem(1, 99, "END");  // past the end: appended
    EXPECT_EQ(window.control(1)->items, (std::vector<std::string>{"Z", "A", "B", "C", "END"}));
    window.removeItem(1, 0);
    EXPECT_EQ(window.control(1)->selected, 1);
    window.removeItem(1, 1);  // the selected one
    EXPECT_EQ(window.control(1)->selected, -1);
    window.select(1, 7);  // out of range: none
    EXPECT_EQ(window.control(1)->selected, -1);

    window.setItems(2, {"ONE", "TWO"});
    window.userSelected(2, 1);  // a combination box takes the item's text
    EXPECT_EQ(window.control(2)->text, "TWO");
    window.userSelected(2, 2);  // no such item: nothing heard
    window.userOpenedList(2);
    window.userEntered(1, 0);
    window.setEnabled(1, false);
    window.userEntered(1, 0);  // disabled: nothing heard
    EXPECT_EQ(events.heard, (std::vector<std::string>{"select 2", "open 2", "enter 1"}));
    window.removeHandler(&events);
  }));
}

TEST(FrameWindowModel, OneDefaultButton) {
  ASSERT_TRUE(merl::ui::callOnGuiThread([] {
    FrameWindow window(merl::ui::WindowKind::kFrame, "buttons");
    for (ControlId id : {1, 2, 3}) window.addControl(control(ControlKind::kPushButton, id));
    window.setDefaultButton(2);
    window.setDefaultButton(3);
    EXPECT_FALSE(window.control(1)->isDefault);
    EXPECT_FALSE(window.control(2)->isDefault);
    EXPECT_TRUE(window.control(3)->isDefault);
  }));
}

}  // namespace
