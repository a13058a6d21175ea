#pragma once
// Drives a window as its user would, for tests: through the widgets of its Qt view (QtDriver,
// platform/ui/qt/testing) or, with the headless back end, straight into its model
// (ModelDriver). Every call is made on the window's GUI thread.

#include <string>

#include "platform/ui/window.h"

namespace merl::ui::testing {

class Driver {
 public:
  virtual ~Driver() = default;
  // Replaces the text of an entry field by typing (the field takes no more than its limit).
  virtual void type(Window& window, ControlId id, const std::string& text) = 0;
  // Clicks a push button or check box; a message box's buttons go by their answer.
  virtual void press(Window& window, ControlId id) = 0;
  // Presses Enter where the input focus is: the default button acts.
  virtual void enter(Window& window) = 0;
  // Moves onto a menu item of the menu bar or of a menu, opening the menus on its way.
  virtual void hoverMenuItem(Window& window, unsigned long itemId) = 0;
  // Chooses a menu item.
  virtual void chooseMenuItem(Window& window, unsigned long itemId) = 0;
  // Closes every open menu of the window.
  virtual void closeMenus(Window& window) = 0;
  // Closes the window as from its title bar.
  virtual void close(Window& window) = 0;
  // Lets the window's timer fire once.
  virtual void tick(Window& window) = 0;
  // What the control shows; for a message box, id 0 is its text.
  virtual std::string shownText(Window& window, ControlId id) = 0;
  virtual bool shownEnabled(Window& window, ControlId id) = 0;
  virtual bool shownChecked(Window& window, ControlId id) = 0;
  // Whether the window is up.
  virtual bool shownVisible(Window& window) = 0;
};

// The headless back end's user: every action goes straight into the window's model.
class ModelDriver : public Driver {
 public:
  void type(Window& window, ControlId id, const std::string& text) override {
    window.userTyped(id, text);
  }
  void press(Window& window, ControlId id) override { window.userPressed(id); }
  void enter(Window& window) override {
    if (const MessageBox* box = window.messageBox()) {
      window.userPressed(static_cast<ControlId>(box->defaultAnswer));
      return;
    }
    for (const Control& control : window.controls())
      if (control.kind == ControlKind::kPushButton && control.isDefault) {
        window.userPressed(control.id);
        return;
      }
  }
  void hoverMenuItem(Window& window, unsigned long itemId) override {
    window.userSelectedMenuItem(itemId);
  }
  void chooseMenuItem(Window& window, unsigned long itemId) override {
    window.userChoseMenuItem(itemId);
  }
  void closeMenus(Window& window) override { window.userClosedMenu(); }
  void close(Window& window) override { window.userClosed(); }
  void tick(Window& window) override { window.timerFired(); }
  std::string shownText(Window& window, ControlId id) override {
    if (const MessageBox* box = window.messageBox(); box && id == 0) return box->text;
    const Control* control = window.control(id);
    return control ? control->text : std::string();
  }
  bool shownEnabled(Window& window, ControlId id) override {
    const Control* control = window.control(id);
    return control && control->enabled;
  }
  bool shownChecked(Window& window, ControlId id) override {
    const Control* control = window.control(id);
    return control && control->checked;
  }
  bool shownVisible(Window& window) override { return window.visible(); }
};

}  // namespace merl::ui::testing
