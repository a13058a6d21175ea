// What the server dialog does when the user selects a line, types a name, clicks a check box or
// presses a button.

#include <algorithm>
#include <cctype>
#include <cstring>

#include "platform/text/ascii_case.h"
#include "platform/base/i_exception.h"
#include "platform/base/sleeper.h"
#include "platform/ktxcglob/shared_data.h"
#include "platform/resource/resource_library.h"
#include "registry/act_tab.h"
#include "registry/active_entry.h"
#include "registry/ktxccdlg.h"
#include "registry/server_definitions.h"
#include "registry/server_dialog.h"
#include "registry/server_lines.h"
#include "registry/server_shutdown.h"
#include "registry/settings_path.h"
#include "registry/shared_texts.h"

namespace merl::registry {

namespace {

using ui::BoxAnswer;
using ui::ControlId;
using W = ServerDialog;

constexpr char kResources[] = "KTXCCRES";
constexpr char kReservedServer[] = "REMOTE";
constexpr std::uint32_t kStopPauseMilliseconds = 250;

std::string configuredHostType() {
  return sharedText(kTextConfiguredHostType).value_or(std::string());
}

bool isConfiguredLine(const std::string& line) {
  return configuredLine(line, configuredHostType(),
                        sharedText(kTextConfigured).value_or(std::string()));
}

// A message text for a window: without the severity letter and blank that lead the texts
// shared with the request library's messages.
std::string windowText(std::string text) {
  if (text.size() >= 2 && std::isupper(static_cast<unsigned char>(text[0])) && text[1] == ' ')
    text.erase(0, 2);
  return text;
}

}  // namespace

void ServerDialogHandler::controlChanged(ui::FrameWindow&, ControlId id) {
  if (id == ServerDialog::kServerBox)
    dialog_->listSelected();
  else
    dialog_->controlChanged(id);
}

BoxAnswer ServerDialog::warn(unsigned long message, const std::string& insert, bool question) {
  ui::MessageBox box;
  box.textId = static_cast<unsigned>(message);
  box.title = "MERL KTX" + std::to_string(message) + "W - Warning";
  box.text = windowText(resourceStringWithInsert(kResources, message, insert));
  box.icon = ui::MessageBox::Icon::kWarning;
  box.buttons = question ? ui::MessageBox::Buttons::kYesNo : ui::MessageBox::Buttons::kOk;
  // Only a deliberate Yes deletes a definition.
  box.defaultAnswer = !question                   ? BoxAnswer::kOk
                      : message == kAskSaveChange ? BoxAnswer::kYes
                                                  : BoxAnswer::kNo;
  box.owner = this;
  return ui::showMessageBox(box);
}

void ServerDialog::lineSelected(int index) {
  if (index < 0) return;
  const std::string line = control(kServerBox)->items[static_cast<std::size_t>(index)];
  if (index == 0) {
    for (ControlId id : {kDelete, kStop, kSave}) setEnabled(id, false);
  } else {
    const bool configured = isConfiguredLine(line);
    setEnabled(kDelete, configured);
    setEnabled(kStop, !configured);
    setEnabled(kSave, true);
  }
  const std::string name = lineName(line);
  setEntryText(name);
  setFocus(kServerBox);

  updating_ = true;
  bool keepActive = false;
  bool zrHost = false;
  if (name != "LOCAL") {
    ServerDefinition definition{};
    const bool defined = smsReadServerDef(smsSettingsPath(), name.c_str(), &definition) == 1;
    if (isConfiguredLine(line)) {
      // Without a definition both options are taken as set.
      keepActive = !defined || definition.keepActive != 0;
      zrHost = !defined || definition.zrHost != 0;
    } else if (const auto entry = activeEntryCopy(name.c_str())) {
      keepActive = entry->xcb.keepActive != 0;
      zrHost = !defined || definition.zrHost != 0;
    } else {
      // The server went away since the list was filled: its boxes stay as they are.
      keepActive = control(kKeepActive)->checked;
      zrHost = control(kZrHost)->checked;
    }
  }
  setChecked(kKeepActive, keepActive);
  setChecked(kZrHost, zrHost);
  updating_ = false;
}

int ServerDialog::controlChanged(ControlId id) {
  if (id == kServerBox) {
    lineSelected(control(kServerBox)->selected);
    return 1;
  }
  if (id != kKeepActive && id != kZrHost) return 0;
  if (!updating_) {
    pendingName_ = control(kServerBox)->text;
    pendingKeepActive_ = control(kKeepActive)->checked;
    pendingZrHost_ = control(kZrHost)->checked;
    pendingChange_ = true;
  }
  return 1;
}

int ServerDialog::listSelected() {
  if (entryDetached_) return 1;
  const std::string entry = control(kServerBox)->text;
  const std::string typed = lineName(entry);
  if (pendingChange_ && typed != pendingName_) {
    if (warn(kAskSaveChange, pendingName_, true) == BoxAnswer::kYes) {
      const bool keepActive = pendingKeepActive_;
      withActiveEntry(pendingName_.c_str(),
                      [&](ActTabEntry& active) { active.xcb.keepActive = keepActive ? 1 : 0; });
      smsSaveServerDef(pendingName_, pendingKeepActive_, pendingZrHost_);
    } else {
      pendingChange_ = false;
    }
  }
  if (entry.empty()) {
    setOptions(false, false, false);
    pendingChange_ = false;
    for (ControlId id : {kDelete, kStop, kSave}) setEnabled(id, false);
    return 1;
  }

  setEnabled(kKeepActive, true);
  setEnabled(kZrHost, true);
  // The line of the name: one equal to it, else the first that holds exactly that name.
  const std::string wanted = upperCased(typed);
  const std::vector<std::string>& lines = control(kServerBox)->items;
  int found = -1;
  for (std::size_t i = 0; i < lines.size() && found < 0; ++i)
    if (lines[i] == wanted) found = static_cast<int>(i);
  for (std::size_t i = 0; i < lines.size() && found < 0; ++i)
    if (lines[i].starts_with(wanted + ' ')) found = static_cast<int>(i);

  if (found < 0) {
    nameListed_ = false;
    setEnabled(kDelete, false);
    setEnabled(kStop, false);
    setEnabled(kSave, true);
    setChecked(kKeepActive, false);
    setChecked(kZrHost, false);
    pendingChange_ = false;
    return 1;
  }
  nameListed_ = true;
  setEnabled(kKeepActive, found != 0);
  setEnabled(kZrHost, found != 0);
  select(kServerBox, found);
  lineSelected(found);
  setEntryText(typed);
  return 1;
}

int ServerDialog::smsSaveServerDef(const std::string& given, bool keepActive, bool zrHost) {
  pendingChange_ = false;
  std::string name = upperCased(given);
  // The validation takes a writable text; one past the longest name is enough to refuse it.
  char candidate[kServerNameMax + 2] = {};
  std::memcpy(candidate, name.data(), std::min(name.size(), kServerNameMax + 1));
  if (!SMSDLGvalidName(candidate, 0)) {
    warn(kInvalidName, std::string(), false);
    return 0;
  }
  if (name == kReservedServer) {
    warn(kReservedName, std::string(), false);
    return 0;
  }

  ServerDefinition definition{};
  definition.zrHost = zrHost ? 1 : 0;
  definition.keepActive = keepActive ? 1 : 0;
  std::memcpy(definition.name, name.data(), name.size());
  const std::string hostType = configuredHostType();
  std::memcpy(definition.hostType, hostType.data(),
              std::min(hostType.size(), sizeof definition.hostType - 1));
  try {
    MERLProfile profile(smsSettingsPath().c_str(), kIniFileName, 0);
    profile.setBinary(name.c_str(),
                      std::string(reinterpret_cast<const char*>(&definition), sizeof definition),
                      kServersApplication);
  } catch (const IException& e) {
    // Nothing was saved: the user is told, and the dialog stays.
    ui::MessageBox failure;
    failure.title = title();
    failure.text = e.text();
    failure.icon = ui::MessageBox::Icon::kError;
    failure.owner = this;
    ui::showMessageBox(failure);
    return 0;
  }

  const std::string configured = configuredServerLine(name, zrHost);
  const std::string active = serverLine(name, sharedText(kTextActive).value_or(std::string()));
  const std::vector<std::string>& lines = control(kServerBox)->items;
  // A configured line that said what the definition held before now says what it holds.
  if (const auto stale = std::find(lines.begin(), lines.end(), configuredServerLine(name, !zrHost));
      stale != lines.end()) {
    replaceLine(static_cast<std::size_t>(stale - lines.begin()), configured);
    return 1;
  }
  if (std::find(lines.begin(), lines.end(), configured) == lines.end() &&
      std::find(lines.begin(), lines.end(), active) == lines.end()) {
    const int index = static_cast<int>(lines.size());
    insertItem(kServerBox, lines.size(), configured);
    select(kServerBox, index);
    lineSelected(index);
    setEnabled(kDelete, true);
  }
  return 1;
}

void ServerDialog::replaceLine(std::size_t index, const std::string& line) {
  const bool selected = control(kServerBox)->selected == static_cast<int>(index);
  const std::string entry = control(kServerBox)->text;
  removeItem(kServerBox, index);
  insertItem(kServerBox, index, line);
  if (!selected) return;
  select(kServerBox, static_cast<int>(index));
  setEntryText(entry);
}

bool ServerDialog::saveSelected() {
  const std::string entry = control(kServerBox)->text;
  const bool keepActive = control(kKeepActive)->checked;
  const bool zrHost = control(kZrHost)->checked;
  const int selected = control(kServerBox)->selected;
  const std::string line = selectedLine();
  if (nameListed_ && selected > 0 && !isConfiguredLine(line)) {
    const std::string name = lineName(line);
    if (withActiveEntry(name.c_str(),
                        [&](ActTabEntry& active) { active.xcb.keepActive = keepActive ? 1 : 0; }))
      smsSaveServerDef(entry, keepActive, zrHost);
    return true;
  }
  return smsSaveServerDef(entry, keepActive, zrHost) == 1;
}

int ServerDialog::command(ControlId id) {
  switch (id) {
    case kDelete: {
      const std::string typed = lineName(control(kServerBox)->text);
      if (warn(kAskDelete, typed, true) == BoxAnswer::kYes) {
        try {
          MERLProfile profile(smsSettingsPath().c_str(), kIniFileName, 0);
          profile.removeKey(upperCased(typed).c_str(), kServersApplication);
        } catch (const IException&) {
          // A definition that cannot be deleted (or was not there) still loses its line.
        }
        // Lines are made from the stored, upper-cased names.
        const std::string name = upperCased(typed);
        const std::vector<std::string>& lines = control(kServerBox)->items;
        if (const auto it = std::find_if(lines.begin(), lines.end(),
                                         [&](const std::string& line) {
                                           return line == configuredServerLine(name, true) ||
                                                  line == configuredServerLine(name, false);
                                         });
            it != lines.end())
          removeItem(kServerBox, static_cast<std::size_t>(it - lines.begin()));
        setOptions(false, false, false);
        setEnabled(kDelete, false);
        setEnabled(kSave, false);
      }
      setFocus(kServerBox);
      return 1;
    }
    case kStop: {
      const int selected = control(kServerBox)->selected;
      if (selected > 0) {
        smsStopSelectedServer(selectedLine());
        removeItem(kServerBox, static_cast<std::size_t>(selected));
      }
      setOptions(false, false, false);
      for (ControlId button : {kDelete, kStop, kSave}) setEnabled(button, false);
      setFocus(kServerBox);
      return 1;
    }
    case kSaveAndClose:
      if (control(kServerBox)->text.empty() || saveSelected()) dismiss(static_cast<int>(id));
      return 1;
    case kSave:
      saveSelected();
      setFocus(kServerBox);
      return 1;
    case kClose:
    case kCancel:
      pendingChange_ = false;
      dismiss(static_cast<int>(id));
      return 1;
    case kHelp:
      // The dialog's own panel of its help table.
      if (helpWindow_) helpWindow_->showPanel(kFrameId);
      return 1;
    default:
      return 0;
  }
}

int smsStopSelectedServer(const std::string& line) {
  const std::string name = lineName(line);
  const auto entry = activeEntryCopy(name.c_str());
  if (!entry) return 1;
  const std::string registered(entry->name, ::strnlen(entry->name, kServerNameMax));
  smsStopServer(registered);
  pause(kStopPauseMilliseconds);
  // Meanwhile the daemon may have removed the entry and others may have moved: the entry is
  // found again by its name, still in use when the channel could not be opened, or freed where
  // it stands by the stop.
  KtxcglobLock lock;
  if (!lock.held()) return 1;
  KtxcglobData& data = *ktxcglobData();
  int index = findActiveEntry(data, registered);
  if (index < 0) index = findFreedEntry(data, registered);
  if (index >= 0) smsRemoveEntry(data, index);
  return 1;
}

}  // namespace merl::registry
