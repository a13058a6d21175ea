// The server dialog's window: its controls and layout, the list of server lines, and the entry
// point that runs it.

#include "registry/server_dialog.h"

#include <cstring>
#include <iterator>
#include <optional>
#include <vector>

#include "platform/text/ascii_case.h"
#include "platform/base/i_exception.h"
#include "platform/ktxcglob/shared_data.h"
#include "platform/ui/back_end.h"
#include "registry/active_entry.h"
#include "registry/ktxccdlg.h"
#include "registry/server_definitions.h"
#include "registry/server_lines.h"
#include "registry/settings_path.h"
#include "registry/shared_texts.h"

namespace merl::registry {

namespace {

using ui::Cell;
using ui::Control;
using ui::ControlId;
using ui::ControlKind;
using W = ServerDialog;

constexpr char kResources[] = "KTXCCRES";
constexpr char kHelpFile[] = "KTXES600.HLP";
constexpr ui::Point kPosition{50, 50};
constexpr ui::Size kFrameSize{600, 310};

// A control of the dialog: kind, id, text id (0: none), cell (row, column, column span, row
// span), as the canvas's columns and rows are counted from 1.
struct ControlPlace {
  ControlKind kind;
  ControlId id;
  unsigned long textId;
  Cell cell;
};

constexpr ControlPlace kControls[] = {
    {ControlKind::kComboBox, W::kServerBox, 0, {2, 2, 3, 7}},
    {ControlKind::kCheckBox, W::kKeepActive, 302, {2, 6, 3, 1}},
    {ControlKind::kCheckBox, W::kZrHost, 303, {3, 6, 3, 1}},
    {ControlKind::kPushButton, W::kDelete, 304, {5, 6}},
    {ControlKind::kPushButton, W::kStop, 305, {7, 6}},
    {ControlKind::kPushButton, W::kSaveAndClose, 306, {10, 2}},
    {ControlKind::kPushButton, W::kSave, 307, {10, 4}},
    {ControlKind::kPushButton, W::kClose, 308, {10, 6}},
    {ControlKind::kPushButton, W::kHelp, 309, {10, 8}},
};

// The canvas's column widths (columns 1 to 9) and row heights (rows 1 to 11); none grows.
constexpr int kColumnWidths[] = {20, 100, 50, 100, 50, 100, 50, 100, 20};
constexpr int kRowHeights[] = {20, 30, 30, 30, 30, 15, 30, 15, 30, 30, 30};

}  // namespace

ServerDialog::ServerDialog(ui::Window* owner)
    : FrameWindow(ui::WindowKind::kDialog, std::string(), owner), resources_(kResources) {
  setResourceId(kFrameId);
  place(kPosition, kFrameSize);
  addHandler(&handler_);
  setTitle(text(kTitle));
  for (const ControlPlace& place : kControls) {
    Control control;
    control.kind = place.kind;
    control.id = place.id;
    if (place.textId != 0) control.text = text(place.textId);
    control.cell = place.cell;
    control.listShown = place.kind == ControlKind::kComboBox;
    addControl(std::move(control));
  }
  for (int i = 0; i < static_cast<int>(std::size(kColumnWidths)); ++i)
    setColumnSize(0, i + 1, {kColumnWidths[i], false});
  for (int i = 0; i < static_cast<int>(std::size(kRowHeights)); ++i)
    setRowSize(0, i + 1, {kRowHeights[i], false});
  setControlFont(kServerBox, ui::fontFor("Courier", 12));

  fillList();

  setOptions(false, false, false);
  for (ControlId id : {kDelete, kStop, kSave}) setEnabled(id, false);
  setDefaultButton(kSaveAndClose);

  // The help window of the help library, shown by the help button. When it cannot be set up the
  // help button is disabled and the dialog goes on without it.
  try {
    const auto title = resources_.string(kHelpTitle);
    if (!title)
      throw IInvalidRequest("The help of the dialog cannot be set up: text " +
                            std::to_string(kHelpTitle) + " of " + kResources + " is missing.");
    setHelp({kHelpFile, *title, kHelpTable, 0});
    helpWindow_ = std::make_unique<ui::HelpWindow>(*title, kHelpFile);
  } catch (const IException& error) {
    setEnabled(kHelp, false);
    ui::MessageBox failure;
    failure.title = this->title();
    failure.text = error.text();
    failure.icon = ui::MessageBox::Icon::kError;
    failure.owner = this;
    ui::showMessageBox(failure);
  }
  setFocus(kServerBox);
}

ServerDialog::~ServerDialog() { removeHandler(&handler_); }

std::string ServerDialog::text(unsigned long id) const {
  return resources_.string(id).value_or(std::string());
}

void ServerDialog::fillList() {
  std::vector<std::string> lines{kLocalLine};
  smsLoadStrings();
  const std::string active = sharedText(kTextActive).value_or(std::string());

  // Servers whose host job is connected; those the daemon serves itself are not listed here.
  for (const ActTabEntry& entry : activeEntriesCopy())
    if (entry.xcb.daemonConnected == 0)
      lines.push_back(
          serverLine(std::string(entry.name, ::strnlen(entry.name, kServerNameMax)), active));

  MERLProfile profile(smsSettingsPath().c_str(), kIniFileName, 0);
  if (profile.containsApplication(kServersApplication)) {
    KeyCursor cursor(profile, kServersApplication);
    cursor.setToFirst();
    while (cursor.isValid()) {
      const std::string key = cursor.name();
      ServerDefinition definition{};
      smsNextServerDef(profile, &cursor, &definition);
      // A server listed as active already is not listed again.
      const std::string start = paddedName(key);
      bool listed = false;
      for (std::size_t i = 1; i < lines.size() && !listed; ++i)
        listed = lines[i].size() >= start.size() &&
                 equalsIgnoringAsciiCase(std::string_view(lines[i]).substr(0, start.size()), start);
      if (!listed) lines.push_back(configuredServerLine(key, definition.zrHost != 0));
    }
  }
  setItems(kServerBox, std::move(lines));
}

void ServerDialog::setOptions(bool enabled, bool keepActive, bool zrHost) {
  setChecked(kKeepActive, keepActive);
  setChecked(kZrHost, zrHost);
  setEnabled(kKeepActive, enabled);
  setEnabled(kZrHost, enabled);
}

void ServerDialog::setEntryText(const std::string& text) {
  entryDetached_ = true;
  setText(kServerBox, text);
  entryDetached_ = false;
}

std::string ServerDialog::selectedLine() const {
  const Control* box = control(kServerBox);
  if (box->selected < 0) return {};
  return box->items[static_cast<std::size_t>(box->selected)];
}

bool ServerDialogHandler::closeRequested(ui::FrameWindow&) {
  dialog_->command(ServerDialog::kCancel);
  return true;
}

bool ServerDialogHandler::command(ui::FrameWindow&, ui::ControlId id) {
  return dialog_->command(id) == 1;
}

void ServerDialogHandler::selectionChanged(ui::FrameWindow&, ui::ControlId id) {
  if (id == ServerDialog::kServerBox) dialog_->controlChanged(id);
}

int smsRunPromptDialog(const std::string& /*path*/, ui::Window* owner, void* /*reserved*/) {
  std::optional<std::string> failure;
  try {
    const auto ran = ui::showModal([&] {
      try {
        ServerDialog dialog(owner);
        dialog.showModally();
      } catch (const IException& e) {
        failure = e.text();
      } catch (const std::exception& e) {
        failure = e.what();
      }
    });
    if (!ran) failure = "the dialog cannot be shown: no window system could be started";
  } catch (const std::exception& e) {
    failure = e.what();
  }
  if (!failure) return 1;
  ui::MessageBox box;
  box.title = loadResourceString(kResources, ServerDialog::kTitle).value_or("Host Servers");
  box.text = *failure;
  box.icon = ui::MessageBox::Icon::kError;
  ui::showMessageBox(box);
  return 0;
}

}  // namespace merl::registry

int SMSDLGprompt(merl::ui::Window* owner, void* reserved) {
  try {
    if (merl::registry::smsLoadStrings() == 0) return 0;
    return merl::registry::smsRunPromptDialog(merl::registry::smsSettingsPath(), owner, reserved);
  } catch (...) {
    return 0;  // a failure that could not even be shown
  }
}
