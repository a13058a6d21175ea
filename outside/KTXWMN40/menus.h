#pragma once
// The editor's menus as its "SET" commands define them: the menu bar ("ACTIONBAR.") and the
// pop-up menu ("POPUPMENU."), each a tree of named items with actions, ids and check marks.
//
//   SET <menu>.<item> [position] [action]   defines the item (position: its place, from 0);
//                                           without an action it removes the item
//   SET <menu>.<item>. ;                    defines a submenu (an item's name may end in points:
//                                           "<menu>.Library_List..." names the item
//                                           "Library_List..." of <menu>)
//   SET <menu>.SEPARATOR ;                  adds a separator (named SEPARATOR); one defined
//                                           again after the same item replaces the first
//   SET MENUCHECK.<id> ON|OFF               sets an item's check mark
// Queries: POPUPMENULIST and the menu path itself give the item names, blank-separated;
// POPUPMENUID.<item> and ACTIONBARID.<path>.<item> give an item's id.

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "outside/KTXWMN40/editor_api.h"

namespace merl::editor {

struct MenuItem {
  std::string name;
  std::string action;
  unsigned long id = 0;
  bool checked = false;
  std::string after;  // a separator's: the item defined just before it
};

class MERL_EDITOR_API Menus {
 public:
  // True when `name` names a menu item; the item is then defined (or removed) from `value`.
  bool set(const std::string& name, const std::string& value);
  // The value of a menu query, or nothing when `name` is no menu query.
  std::optional<std::string> query(const std::string& name) const;
  // The menus, by path ("POPUPMENU", "ACTIONBAR.KD_HELP", ...).
  const std::map<std::string, std::vector<MenuItem>>& menus() const { return menus_; }

 private:
  MenuItem* find(unsigned long id);
  std::map<std::string, std::vector<MenuItem>> menus_;
  std::map<std::string, std::string> lastDefined_;  // by menu: the item defined last
  unsigned long nextId_ = 1000;
};

}  // namespace merl::editor
