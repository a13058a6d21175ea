#pragma once
// Drives a window through the widgets of its Qt view, with Qt's test input events: keys typed
// into entry fields, mouse clicks on buttons and menu items, close events, timer events. Calls
// are made on the GUI thread.

#include <QWidget>

#include "platform/ui/testing/driver.h"

namespace merl::ui::testing {

class QtDriver : public Driver {
 public:
  void type(FrameWindow& window, ControlId id, const std::string& text) override;
  void press(FrameWindow& window, ControlId id) override;
  void enter(FrameWindow& window) override;
  void select(FrameWindow& window, ControlId id, int index) override;
  void enterItem(FrameWindow& window, ControlId id, int index) override;
  void openList(FrameWindow& window, ControlId id) override;
  void hoverMenuItem(FrameWindow& window, unsigned long itemId) override;
  void chooseMenuItem(FrameWindow& window, unsigned long itemId) override;
  void closeMenus(FrameWindow& window) override;
  void close(FrameWindow& window) override;
  void tick(FrameWindow& window) override;
  std::string shownText(FrameWindow& window, ControlId id) override;
  bool shownEnabled(FrameWindow& window, ControlId id) override;
  bool shownChecked(FrameWindow& window, ControlId id) override;
  std::vector<std::string> shownItems(FrameWindow& window, ControlId id) override;
  int shownSelection(FrameWindow& window, ControlId id) override;
  bool shownVisible(FrameWindow& window) override;

  // The window's top-level widget; null when it has none.
  static QWidget* topWidget(const FrameWindow& window);
  // Waits (events running) until the window is on the screen; false after a few seconds.
  static bool waitUntilExposed(const FrameWindow& window);
  // The widget of a control (named by its id); null when there is none.
  static QWidget* controlWidget(const FrameWindow& window, ControlId id);
  // The widget of a control of that kind: the control's own, or, for a combination box whose
  // list stays shown, its part of that kind; null when there is none.
  template <class Part>
  static Part* control(const FrameWindow& window, ControlId id) {
    return partOf<Part>(controlWidget(window, id));
  }

 private:
  template <class Part>
  static Part* partOf(QWidget* widget) {
    if (auto* part = qobject_cast<Part*>(widget)) return part;
    // Such a box is a plain widget holding its entry field and its list.
    const bool plain = widget && widget->metaObject() == &QWidget::staticMetaObject;
    return plain ? widget->findChild<Part*>() : nullptr;
  }
};

}  // namespace merl::ui::testing
