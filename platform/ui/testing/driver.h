#pragma once
// Drives a window as its user would, for tests: through the widgets of its Qt view (QtDriver,
// platform/ui/qt/testing) or, with the headless back end, straight into its model
// (ModelDriver). Every call is made on the window's GUI thread.

#include <string>
#include <vector>

#include "platform/ui/frame_window.h"

namespace merl::ui::testing {

class Driver {
 public:
  virtual ~Driver() = default;
  // Replaces the text of an entry field by typing (the field takes no more than its limit).
  virtual void type(FrameWindow& window, ControlId id, const std::string& text) = 0;
  // Clicks a push button or check box; a message box's buttons go by their answer.
  virtual void press(FrameWindow& window, ControlId id) = 0;
  // Presses Enter where the input focus is: the default button acts.
  virtual void enter(FrameWindow& window) = 0;
  // Clicks an item of a list box, or chooses one from a combination box's list (opening it).
  virtual void select(FrameWindow& window, ControlId id, int index) = 0;
  // Double-clicks an item of a list box.
  virtual void enterItem(FrameWindow& window, ControlId id, int index) = 0;
  // Opens the list of a combination box and closes it again.
  virtual void openList(FrameWindow& window, ControlId id) = 0;
  // Moves onto a menu item of the menu bar or of a menu, opening the menus on its way.
  virtual void hoverMenuItem(FrameWindow& window, unsigned long itemId) = 0;
  // Chooses a menu item.
  virtual void chooseMenuItem(FrameWindow& window, unsigned long itemId) = 0;
  // Closes every open menu of the window.
  virtual void closeMenus(FrameWindow& window) = 0;
  // Closes the window as from its title bar.
  virtual void close(FrameWindow& window) = 0;
  // Lets the window's timer fire once.
  virtual void tick(FrameWindow& window) = 0;
  // What the control shows; for a message box, id 0 is its text.
  virtual std::string shownText(FrameWindow& window, ControlId id) = 0;
  virtual bool shownEnabled(FrameWindow& window, ControlId id) = 0;
  virtual bool shownChecked(FrameWindow& window, ControlId id) = 0;
  // The items a list or combination box shows, and the selected one (-1: none).
  virtual std::vector<std::string> shownItems(FrameWindow& window, ControlId id) = 0;
  virtual int shownSelection(FrameWindow& window, ControlId id) = 0;
  // Whether the window is up.
  virtual bool shownVisible(FrameWindow& window) = 0;
};

// The headless back end's user: every action goes straight into the window's model.
class ModelDriver : public Driver {
 public:
  void type(FrameWindow& window, ControlId id, const std::string& text) override {
    window.userTyped(id, text);
  }
  void press(FrameWindow& window, ControlId id) override { window.userPressed(id); }
  void enter(FrameWindow& window) override {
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
  void select(FrameWindow& window, ControlId id, int index) override {
    window.userOpenedList(id);
    window.userSelected(id, index);
  }
  void enterItem(FrameWindow& window, ControlId id, int index) override {
    window.userSelected(id, index);
    window.userEntered(id, index);
  }
  void openList(FrameWindow& window, ControlId id) override { window.userOpenedList(id); }
  void hoverMenuItem(FrameWindow& window, unsigned long itemId) override {
    window.userSelectedMenuItem(itemId);
  }
  void chooseMenuItem(FrameWindow& window, unsigned long itemId) override {
    window.userChoseMenuItem(itemId);
  }
  void closeMenus(FrameWindow& window) override { window.userClosedMenu(); }
  void close(FrameWindow& window) override { window.userClosed(); }
  void tick(FrameWindow& window) override { window.timerFired(); }
  std::string shownText(FrameWindow& window, ControlId id) override {
    if (const MessageBox* box = window.messageBox(); box && id == 0) return box->text;
    const Control* control = window.control(id);
    return control ? control->text : std::string();
  }
  bool shownEnabled(FrameWindow& window, ControlId id) override {
    const Control* control = window.control(id);
    return control && control->enabled;
  }
  bool shownChecked(FrameWindow& window, ControlId id) override {
    const Control* control = window.control(id);
    return control && control->checked;
  }
  std::vector<std::string> shownItems(FrameWindow& window, ControlId id) override {
    const Control* control = window.control(id);
    return control ? control->items : std::vector<std::string>();
  }
  int shownSelection(FrameWindow& window, ControlId id) override {
    const Control* control = window.control(id);
    return control ? control->selected : -1;
  }
  bool shownVisible(FrameWindow& window) override { return window.visible(); }
};

}  // namespace merl::ui::testing
