// The association editors' window, their kept edits and the writing of them.

#include "outside/KTXOPEN/association_dialog.h"

#include <algorithm>
#include <array>

#include "outside/KTXOPEN/store_lists.h"
#include "platform/base/i_exception.h"
#include "platform/ui/message_box.h"
#include "utility/settings/merl_profile.h"

namespace merl::ktxopen {

namespace {

using ui::Align;
using ui::DialogItem;
using ui::FrameWindow;
using D = AssociationDialog;
using K = ui::ControlKind;

constexpr ui::ControlId kKeyLabel = 320;
constexpr ui::ControlId kValueLabel = 321;

constexpr std::array<DialogItem, 8> kItems = {{
    {K::kListBox, D::kList, nullptr, {0, 0, 2, 4}},
    {K::kStaticText, kKeyLabel, nullptr, {0, 2}},
    {K::kEntryField, D::kKey, nullptr, {0, 3}},
    {K::kStaticText, kValueLabel, nullptr, {1, 2}},
    {K::kComboBox, D::kValue, nullptr, {1, 3}},
    {K::kPushButton, D::kSet, "Set", {3, 2}},
    {K::kPushButton, D::kRemove, "Remove", {3, 3}},
    {K::kButtonRow, D::kButtons, nullptr, {4, 0, 4}, 0, Align::kEnd},
}};
constexpr std::array<DialogItem, 2> kTableItems = {{
    {K::kStaticText, 322, "Kind:", {2, 2}},
    {K::kComboBox, D::kTable, nullptr, {2, 3}},
}};
constexpr std::array<DialogItem, 2> kEndButtons = {{
    {K::kPushButton, D::kOk, "OK", {}, D::kButtons, Align::kStart, false, true},
    {K::kPushButton, D::kCancel, "Cancel", {}, D::kButtons},
}};

}  // namespace

AssociationDialog::AssociationDialog(ui::Handle owner, unsigned long resourceId, const Texts& texts,
                                     std::vector<AssociationTable> tables,
                                     std::vector<std::string> keys, std::vector<std::string> values)
    : ModalDialog(owner, texts.title, resourceId), tables_(std::move(tables)) {
  onWindow([&](FrameWindow& window) {
    ui::addDialogItems(window, kItems, nullptr);
    if (tables_.size() > 1) {
      ui::addDialogItems(window, kTableItems, nullptr);
      std::vector<std::string> names;
      for (const AssociationTable& table : tables_) names.emplace_back(table.shownName);
      window.setItems(kTable, std::move(names));
      window.select(kTable, static_cast<int>(tables_.size()) - 1);
    }
    ui::addDialogItems(window, kEndButtons, nullptr);
    window.setText(kKeyLabel, texts.keyLabel);
    window.setText(kValueLabel, texts.valueLabel);
    window.setItems(kList, std::move(keys));
    window.setItems(kValue, std::move(values));
    window.setFocus(kList);
  });
}

AssociationDialog::~AssociationDialog() = default;

std::string AssociationDialog::storedKey(std::size_t table, const std::string& key) const {
  std::string stored = key;
  if (tables_[table].backslashShown) std::replace(stored.begin(), stored.end(), '\\', '/');
  return stored;
}

std::optional<AssociationDialog::Found> AssociationDialog::find(const std::string& key) const {
  for (auto edit = edits_.rbegin(); edit != edits_.rend(); ++edit)
    if (edit->key == key) {
      if (edit->remove) return std::nullopt;
      return Found{edit->table, edit->value};
    }
  try {
    MERLProfile store(kSettingsProfile, kSettingsFile, 0);
    for (std::size_t table = 0; table < tables_.size(); ++table) {
      const std::string stored = storedKey(table, key);
      if (store.containsKey(stored.c_str(), tables_[table].application))
        return Found{table, store.textWithKey(stored.c_str(), tables_[table].application)};
    }
  } catch (const IException&) {
    // A store that cannot be read holds nothing to show; OK reports a store that cannot be
    // written.
  }
  return std::nullopt;
}

std::optional<AssociationDialog::Edit> AssociationDialog::fieldEdit(
    const FrameWindow& window) const {
  std::string key = controlText(window, kKey);
  std::string value = controlText(window, kValue);
  if (key.empty() || value.empty()) return std::nullopt;
  std::size_t table = tables_.size() - 1;
  if (const ui::Control* chosen = window.control(kTable); chosen && chosen->selected >= 0)
    table = static_cast<std::size_t>(chosen->selected);
  return Edit{table, std::move(key), std::move(value), false};
}

void AssociationDialog::set(FrameWindow& window) {
  auto edit = fieldEdit(window);
  if (!edit) return;
  const std::vector<std::string>& listed = window.control(kList)->items;
  if (std::find(listed.begin(), listed.end(), edit->key) == listed.end())
    window.insertItem(kList, listed.size(), edit->key);
  edits_.push_back(std::move(*edit));
}

void AssociationDialog::remove(FrameWindow& window) {
  const std::string key = controlText(window, kKey);
  const auto found = find(key);
  if (!found) return;
  edits_.push_back({found->table, key, std::string(), true});
  const std::vector<std::string>& listed = window.control(kList)->items;
  if (const auto at = std::find(listed.begin(), listed.end(), key); at != listed.end())
    window.removeItem(kList, static_cast<std::size_t>(at - listed.begin()));
  // Emptied, so that OK does not set the removed entry again.
  window.setText(kKey, std::string());
  window.setText(kValue, std::string());
}

bool AssociationDialog::command(FrameWindow& window, ui::ControlId id) {
  if (id == kSet) {
    set(window);
    return true;
  }
  if (id == kRemove) {
    remove(window);
    return true;
  }
  return false;
}

void AssociationDialog::selectionChanged(FrameWindow& window, ui::ControlId id) {
  const ui::Control* list = window.control(kList);
  if (id != kList || list->selected < 0) return;
  const std::string key = list->items[static_cast<std::size_t>(list->selected)];
  window.setText(kKey, key);
  const auto found = find(key);
  window.setText(kValue, found ? found->value : std::string());
  if (found && tables_.size() > 1) window.select(kTable, static_cast<int>(found->table));
}

void AssociationDialog::takeAnswers(const FrameWindow& window, int windowResult) {
  if (windowResult != static_cast<int>(kOk)) {
    edits_.clear();
    return;
  }
  if (auto edit = fieldEdit(window)) edits_.push_back(std::move(*edit));
}

void AssociationDialog::accepted() {
  if (edits_.empty()) return;
  std::string failure;
  try {
    MERLProfile store(kSettingsProfile, kSettingsFile, 0);
    store.writeAll([&] {
      for (const Edit& edit : edits_) {
        const std::string key = storedKey(edit.table, edit.key);
        const char* application = tables_[edit.table].application;
        if (edit.remove)
          store.removeKey(key.c_str(), application);
        else
          store.setText(key.c_str(), edit.value, application);
      }
    });
  } catch (const IException& e) {
    failure = e.text();
  }
  edits_.clear();
  if (failure.empty()) return;
  ui::MessageBox box;
  box.title = title();
  box.text = "The changes cannot be saved: " + failure;
  box.icon = ui::MessageBox::Icon::kError;
  ui::showMessageBox(box);
}

}  // namespace merl::ktxopen
