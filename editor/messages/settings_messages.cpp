// The extension's settings, messages and menu items.

#include "editor/messages/settings_messages.h"

#include <algorithm>
#include <array>

#include "platform/text/ascii_case.h"
#include "platform/base/i_exception.h"
#include "platform/resource/resource_library.h"
#include "request/ktxcreq.h"
#include "utility/settings/merl_profile.h"

namespace merl::extension {

namespace {

constexpr std::uint32_t kSetType = 0x8000000;
constexpr std::uint32_t kSetDescription = 0x2000000;
constexpr char kTypeKey[] = ".TYPE";
constexpr char kDescriptionKey[] = ".SUBJECT";
constexpr char kCleaningUp[] = "Cleaning up registry entries for ";

void showCleanup(EditorHandle editor, NamedProfile& part, const std::string& name, bool keysToo) {
  showMessage(editor, kCleaningUp + name);
  // An application named like one of its keys would lead on for ever: keys are walked for the
  // applications alone.
  if (!keysToo || !part.containsApplication(name.c_str())) return;
  for (const std::string& key : part.keyNames(name.c_str())) showCleanup(editor, part, key, false);
}

}  // namespace

void removeFileSetting(const std::string& file, const char* key) {
  MERLProfile settings(kFileSettings, kProfileFile, 0);
  if (settings.containsKey(key, file.c_str())) settings.removeKey(key, file.c_str());
}

void copySettingToEditor(EditorHandle editor, NamedProfile& part, const std::string& key) {
  if (!part.containsKey(key.c_str(), kEditorSettings)) return;
  editorCommand(editor, "SET", key + " " + part.textWithKey(key.c_str(), kEditorSettings));
}

void setFileTypeAndDescription(const std::string& system, const std::string& file, bool host,
                               const std::string& sourceType, const std::string& description) {
  const std::string type = equalsIgnoringAsciiCase(sourceType, "*NONE") ? "" : sourceType;
  bool recordType = host;
  if (!host && !type.empty()) {
    MERLProfile associations(kApplicationSettings, kProfileFile, 0);
    recordType = !equalsIgnoringAsciiCase(type, associations.getSourceTypeForFilePattern(file));
  }
  if (recordType)
    VDESetFileInfo(system.c_str(), file.c_str(), type.c_str(), kSetType);
  else
    removeFileSetting(file, kTypeKey);
  if (host || !description.empty())
    VDESetFileInfo(system.c_str(), file.c_str(), description.c_str(), kSetDescription);
  else
    removeFileSetting(file, kDescriptionKey);
}

void removeApplicationQuietly(NamedProfile& store, const std::string& application) {
  try {
    store.removeApplication(application.c_str());
  } catch (const IException&) {
  }
}

void cleanupFileSettings(EditorHandle editor, NamedProfile& part, const std::string& application) {
  showCleanup(editor, part, application, true);
}

int fileSettingsCleanup(EditorHandle editor) {
  MERLProfile settings(kFileSettings, kProfileFile, 0);
  for (const std::string& application : settings.applicationNames())
    cleanupFileSettings(editor, settings, application);
  return 0;
}

int showMessage(EditorHandle editor, const std::string& text, const std::string& v1,
                const std::string& v2, const std::string& v3, const std::string& v4) {
  std::string shown = text;
  const std::array<const std::string*, 4> values = {&v1, &v2, &v3, &v4};
  for (std::size_t i = 0; i < values.size(); ++i) {
    const std::string& value = *values[i];
    if (value.empty()) continue;
    const std::string marker = "%" + std::to_string(i + 1);
    for (std::size_t at = shown.find(marker); at != std::string::npos;
         at = shown.find(marker, at + value.size()))
      shown.replace(at, marker.size(), value);
  }
  editorCommand(editor, "MSG", shown);
  return 0;
}

std::string extensionText(unsigned long id) {
  return loadResourceString(kTextLibrary, id).value_or("");
}

int showResourceMessage(EditorHandle editor, unsigned long id, const std::string& v1,
                        const std::string& v2, const std::string& v3, const std::string& v4) {
  return showMessage(editor, extensionText(id), v1, v2, v3, v4);
}

std::string menuLabel(unsigned long id) {
  std::string label = extensionText(id);
  std::replace(label.begin(), label.end(), ' ', '_');
  return label;
}

void setMenuHelp(EditorHandle editor, const std::string& prefix, unsigned long textId,
                 const std::string& action, unsigned long helpPanel, long position) {
  std::string command = "SET " + prefix + "." + menuLabel(textId);
  if (position >= 0) command += " " + std::to_string(position);
  editorCommand(editor, command, action);
  if (helpPanel != 0) editorCommand(editor, "SET HELP. ", std::to_string(helpPanel));
}

}  // namespace merl::extension
