#include "platform/ui/back_end.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/base/i_exception.h"
#include "platform/ui/frame_window.h"

namespace {

using merl::ui::BackendChoice;

TEST(BackEnd, MerlUiChoosesElseADisplayDoes) {
  struct Case {
    const char* merlUi;
    const char* display;
    const char* wayland;
    BackendChoice choice;
  };
  const Case cases[] = {
      {"headless", ":0", "wayland-0", BackendChoice::kHeadless},
      {"qt", nullptr, nullptr, BackendChoice::kQt},
      {nullptr, ":0", nullptr, BackendChoice::kQt},
      {nullptr, nullptr, "wayland-0", BackendChoice::kQt},
      {"", "", "", BackendChoice::kHeadless},
      {nullptr, nullptr, nullptr, BackendChoice::kHeadless},
      {"gtk", nullptr, nullptr, BackendChoice::kHeadless},  // unknown: as unset
      {"gtk", ":1", nullptr, BackendChoice::kQt},
  };
  for (const Case& c : cases)
    EXPECT_EQ(merl::ui::chooseBackend(c.merlUi, c.display, c.wayland), c.choice)
        << (c.merlUi ? c.merlUi : "-") << " " << (c.display ? c.display : "-") << " "
        << (c.wayland ? c.wayland : "-");
  // Tests reach no display: the back end in use is headless.
  EXPECT_STREQ(merl::ui::currentBackend().name(), "headless");
}

TEST(BackEnd, FixedPitchFacesMapToTheFixedFont) {
  EXPECT_EQ(merl::ui::fontFor("Courier New", 10), (merl::ui::Font{true, 10}));
  EXPECT_EQ(merl::ui::fontFor("system monospaced", 8), (merl::ui::Font{true, 8}));
  EXPECT_EQ(merl::ui::fontFor("Helv", 8), (merl::ui::Font{false, 8}));
  EXPECT_EQ(merl::ui::fontFor("", 0), (merl::ui::Font{false, 0}));
}

TEST(BackEnd, AWindowIsMadeOnTheGuiThreadAndFoundByItsHandle) {
  EXPECT_THROW(merl::ui::FrameWindow(merl::ui::WindowKind::kFrame, "x"), IInvalidRequest);
  merl::ui::callOnGuiThread([] {
    merl::ui::FrameWindow first(merl::ui::WindowKind::kFrame, "first");
    merl::ui::FrameWindow second(merl::ui::WindowKind::kDialog, "second", &first);
    EXPECT_NE(first.handle(), 0u);
    EXPECT_NE(first.handle(), second.handle());
    EXPECT_EQ(merl::ui::FrameWindow::fromHandle(second.handle()), &second);
    const merl::ui::Handle gone = second.handle();
    {
      merl::ui::FrameWindow third(merl::ui::WindowKind::kDialog, "third");
      EXPECT_EQ(merl::ui::FrameWindow::fromHandle(third.handle()), &third);
    }
    EXPECT_EQ(merl::ui::FrameWindow::fromHandle(gone), &second);
    // Controls: ids are unique, texts cut at their limit, events reach only enabled controls.
    merl::ui::Control field;
    field.kind = merl::ui::ControlKind::kEntryField;
    field.id = 5;
    field.text = "abcdef";
    field.limit = 4;
    first.addControl(field);
    EXPECT_EQ(first.control(5)->text, "abcd");
    EXPECT_THROW(first.addControl(field), IInvalidParameter);
    field.id = 0;
    EXPECT_THROW(first.addControl(field), IInvalidParameter);
    first.setEnabled(5, false);
    first.userTyped(5, "xy");
    EXPECT_EQ(first.control(5)->text, "abcd");
  });
}

}  // namespace

TEST(BackEnd, ShowAndFocusShowsOnlyThisProcesssWindows) {
  const auto lease = merl::ui::leaseGuiThread();
  std::unique_ptr<merl::ui::FrameWindow> window;
  merl::ui::callOnGuiThread(
      [&] { window = std::make_unique<merl::ui::FrameWindow>(merl::ui::WindowKind::kFrame, "w"); });
  const merl::ui::Handle handle = window->handle();
  const merl::ui::Handle elsewhere = handle + 1000;  // no window of this process

  merl::ui::showAndFocus(elsewhere);
  merl::ui::showAndFocus(handle);
  EXPECT_TRUE(*merl::ui::callOnGuiThread([&] { return window->visible(); }));
  const std::vector<merl::ui::Handle> asked = merl::ui::focusRequests();
  ASSERT_GE(asked.size(), 2u);
  EXPECT_EQ(asked[asked.size() - 2], elsewhere);
  EXPECT_EQ(asked.back(), handle);
  merl::ui::callOnGuiThread([&] { window.reset(); });
}
