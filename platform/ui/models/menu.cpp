#include "platform/ui/models/menu.h"

#include <utility>

#include "platform/base/i_exception.h"

namespace merl::ui {

void Menu::addCommand(unsigned long id, std::string text) {
  items_.push_back({Item::Kind::kCommand, id, std::move(text), nullptr, true});
}

void Menu::addSeparator() { items_.push_back({Item::Kind::kSeparator, 0, {}, nullptr, true}); }

Menu& Menu::addSubmenu(unsigned long id, std::string text) {
  items_.push_back({Item::Kind::kSubmenu, id, std::move(text), std::make_unique<Menu>(), true});
  return *items_.back().submenu;
}

Menu& Menu::prepareSubmenu(unsigned long itemId) {
  Item* item = findMutableItem(itemId);
  if (!item) throw located(IInvalidParameter("no menu item " + std::to_string(itemId)));
  if (!item->submenu) {
    item->kind = Item::Kind::kSubmenu;
    item->submenu = std::make_unique<Menu>();
  }
  return *item->submenu;
}

const Menu::Item* Menu::findItem(unsigned long id) const {
  for (const auto& item : items_) {
    if (item.kind != Item::Kind::kSeparator && item.id == id) return &item;
    if (item.submenu)
      if (const Item* inner = std::as_const(*item.submenu).findItem(id)) return inner;
  }
  return nullptr;
}

bool Menu::setEnabled(unsigned long id, bool enabled) {
  Item* item = findMutableItem(id);
  if (item) item->enabled = enabled;
  return item != nullptr;
}

Menu::Item* Menu::findMutableItem(unsigned long id) {
  return const_cast<Item*>(std::as_const(*this).findItem(id));
}

}  // namespace merl::ui
