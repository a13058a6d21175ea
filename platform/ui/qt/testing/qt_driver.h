#pragma once
// Drives a window through the widgets of its Qt view, with Qt's test input events: keys typed
// into entry fields, mouse clicks on buttons and menu items, close events, timer events. Calls
// are made on the GUI thread.

#include "platform/ui/testing/driver.h"

class QWidget;

namespace merl::ui::testing {

class QtDriver : public Driver {
 public:
  void type(Window& window, ControlId id, const std::string& text) override;
  void press(Window& window, ControlId id) override;
  void enter(Window& window) override;
  void hoverMenuItem(Window& window, unsigned long itemId) override;
  void chooseMenuItem(Window& window, unsigned long itemId) override;
  void closeMenus(Window& window) override;
  void close(Window& window) override;
  void tick(Window& window) override;
  std::string shownText(Window& window, ControlId id) override;
  bool shownEnabled(Window& window, ControlId id) override;
  bool shownChecked(Window& window, ControlId id) override;
  bool shownVisible(Window& window) override;

  // The window's top-level widget; null when it has none.
  static QWidget* topWidget(const Window& window);
  // Waits (events running) until the window is on the screen; false after a few seconds.
  static bool waitUntilExposed(const Window& window);
};

}  // namespace merl::ui::testing
