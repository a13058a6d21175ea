// The editor's menus.

#include "outside/KTXWMN40/menus.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <tuple>
#include <utility>

#include "platform/text/ascii_case.h"

namespace merl::editor {

namespace {

constexpr std::string_view kCheck = "MENUCHECK.";
constexpr std::string_view kSeparator = "SEPARATOR";

std::string trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  return std::string(text.substr(first, text.find_last_not_of(' ') - first + 1));
}

bool isMenuName(std::string_view name) {
  return name.starts_with("ACTIONBAR.") || name.starts_with("POPUPMENU.");
}

// A decimal number, all of the text.
std::optional<unsigned long> number(std::string_view text) {
  unsigned long value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc{} || end != text.data() + text.size()) return {};
  return value;
}

// The menu and the item of a path: the item follows the last point that a character other than a
// point follows, so that an item's own trailing points ("Library_List...") stay with it.
std::pair<std::string, std::string> menuAndItem(const std::string& path) {
  const auto last = path.find_last_not_of('.');
  const auto dot = last == std::string::npos ? std::string::npos : path.rfind('.', last);
  if (dot == std::string::npos) return {path, {}};
  return {path.substr(0, dot), path.substr(dot + 1)};
}

std::string itemNames(const std::vector<MenuItem>& items) {
  std::string names;
  for (const MenuItem& item : items) names.append(names.empty() ? "" : " ").append(item.name);
  return names;
}

}  // namespace

MenuItem* Menus::find(unsigned long id) {
  for (auto& [path, items] : menus_)
    for (MenuItem& item : items)
      if (item.id == id) return &item;
  return nullptr;
}

bool Menus::set(const std::string& name, const std::string& value) {
  if (name.starts_with(kCheck)) {
    const auto id = number(std::string_view(name).substr(kCheck.size()));
    if (MenuItem* item = id ? find(*id) : nullptr)
      item->checked = equalsIgnoringAsciiCase(trimmed(value), "ON");
    return true;
  }
  if (!isMenuName(name)) return false;
  std::string path = name;
  std::string action = trimmed(value);
  if (path.ends_with('.') && action == ";") {  // a submenu
    path.pop_back();
    menus_.try_emplace(path);
  }
  const auto [menu, itemName] = menuAndItem(path);
  std::optional<std::size_t> position;
  const auto blank = action.find(' ');
  if (const auto place = number(std::string_view(action).substr(0, blank))) {
    position = *place;
    action = blank == std::string::npos ? "" : trimmed(std::string_view(action).substr(blank));
  }
  std::vector<MenuItem>& items = menus_[menu];
  // Separators have no names of their own: one is the same as another when the same item was
  // defined just before it.
  const std::string after = itemName == kSeparator ? lastDefined_[menu] : std::string();
  // A named capture: clang (the fuzz build's compiler) cannot capture a structured binding.
  auto existing =
      std::find_if(items.begin(), items.end(), [&name = itemName, &after](const MenuItem& item) {
        return item.name == name && item.after == after;
      });
  if (action.empty()) {
    if (existing != items.end()) items.erase(existing);
    menus_.erase(path);
    return true;
  }
  lastDefined_[menu] = itemName;
  MenuItem item{itemName, action, nextId_, false, after};
  if (existing != items.end()) {
    item.id = existing->id;
    item.checked = existing->checked;
    if (!position) {
      *existing = item;
      return true;
    }
    items.erase(existing);
  } else {
    ++nextId_;
  }
  const std::size_t at = std::min(position.value_or(items.size()), items.size());
  items.insert(items.begin() + static_cast<std::ptrdiff_t>(at), item);
  return true;
}

std::optional<std::string> Menus::query(const std::string& name) const {
  std::string menu;
  std::string itemName;
  if (name == "POPUPMENULIST") {
    menu = "POPUPMENU";
  } else if (name.starts_with("POPUPMENUID.")) {
    menu = "POPUPMENU";
    itemName = name.substr(std::string_view("POPUPMENUID.").size());
  } else if (name.starts_with("ACTIONBARID.")) {
    std::tie(menu, itemName) =
        menuAndItem("ACTIONBAR." + name.substr(std::string_view("ACTIONBARID.").size()));
  } else {
    menu = name;
  }
  const auto found = menus_.find(menu);
  if (found == menus_.end()) return {};
  if (itemName.empty()) return itemNames(found->second);
  for (const MenuItem& item : found->second)
    if (item.name == itemName) return std::to_string(item.id);
  return {};
}

}  // namespace merl::editor
