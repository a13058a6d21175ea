#pragma once
// Qt menus made from the menu model.

#include <functional>

#include "platform/ui/models/menu.h"

class QMenu;
class QWidget;

namespace merl::ui::qt {

// Adds the items of `model` to `target` (a QMenuBar or a QMenu), submenus included. Each action
// carries its item's id as data and the item's enabled state; choosing a command item calls
// `chosen` with its id. Each submenu, once made, is handed to `submenuMade` (may be empty).
void fillMenu(QWidget* target, const Menu& model, const std::function<void(unsigned long)>& chosen,
              const std::function<void(QMenu*)>& submenuMade = {});

}  // namespace merl::ui::qt
