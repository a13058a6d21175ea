#pragma once
// A menu as a model: command items (an id and a text), separators and submenus, in order. Window
// back ends draw it; tests read it.

#include <memory>
#include <string>
#include <vector>

#include "platform/ui/ui_api.h"

namespace merl::ui {

class MERL_UI_API Menu {
 public:
  struct Item {
    enum class Kind { kCommand, kSeparator, kSubmenu };
    Kind kind = Kind::kCommand;
    unsigned long id = 0;  // 0 for a separator
    std::string text;
    std::unique_ptr<Menu> submenu;  // set for kSubmenu
    bool enabled = true;            // a disabled item cannot be chosen
  };

  Menu() = default;
  Menu(const Menu&) = delete;
  Menu& operator=(const Menu&) = delete;

  // Appends a command item.
  void addCommand(unsigned long id, std::string text);
  void addSeparator();
  // Appends an item that opens an (empty) submenu, and returns the submenu.
  Menu& addSubmenu(unsigned long id, std::string text);

  // The submenu of the item with that id anywhere in this menu or its submenus; a command item
  // becomes a submenu item first. Throws IInvalidParameter when no item has that id.
  Menu& prepareSubmenu(unsigned long itemId);

  // The item with that id in this menu or its submenus, or null.
  const Item* findItem(unsigned long id) const;
  // Enables or disables the item with that id; false when there is none.
  bool setEnabled(unsigned long id, bool enabled);
  const std::vector<Item>& items() const { return items_; }

 private:
  Item* findMutableItem(unsigned long id);
  std::vector<Item> items_;
};

}  // namespace merl::ui
