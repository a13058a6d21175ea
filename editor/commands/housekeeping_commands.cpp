// The short commands that pass requests to the editor and keep the standing state.

#include "editor/commands/housekeeping_commands.h"

#include <array>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "editor/command_text.h"
#include "editor/document/document_helpers.h"
#include "editor/document/document_info.h"
#include "editor/extension_state.h"
#include "editor/messages/help_windows.h"
#include "editor/messages/settings_messages.h"
#include "outside/KTXOPEN/i_file600_dialog.h"
#include "outside/KTXWMN40/ktxwmn40.h"
#include "platform/text/ascii_case.h"
#include "platform/text/blank_words.h"
#include "platform/base/merl_home.h"
#include "outside/ktxcbase/ktxcbase.h"
#include "platform/profile/named_profile.h"
#include "platform/ui/help_window.h"
#include "utility/settings/merl_profile.h"
#include "utility/environment/util_env.h"

namespace merl::extension {

namespace {

constexpr std::size_t kSystemLength = 31;
constexpr std::size_t kInstallDirRoom = 4096;
constexpr unsigned long kActionsItemText = 345;
constexpr char kRelease[] = "V3R1M0";

// The current view's window, as the editor's dialog commands take it: its decimal handle.
std::string viewText(EditorHandle editor) { return std::to_string(EditQueryCurrentView(editor)); }

}  // namespace

int setDocumentDescription(EditorHandle editor) {
  if (const DocumentInfo* info = currentDocumentInfo(editor))
    editorCommand(editor, "SET DOCVAR.DESCRIPTION", info->description);
  return 0;
}

int registerEditorPath(EditorHandle editor, const char* text) {
  const std::string path = withoutLetter(text);
  if (path.empty()) return 0;
  setMenuHelp(editor, "ACTIONBAR.KD_ACTIONS", kActionsItemText, " ", 0, -1);
  NamedProfile(kEditorPathProfile).setText(kEditorPathKey, path, kEditorPathApplication);
  UtilSetEnv(kEditorPathKey, path.c_str());
  return 0;
}

int resequenceOptions(EditorHandle editor) {
  return editorCommand(editor, "MISC RESEQOPT", viewText(editor));
}

int showFindList(EditorHandle editor, const char* text) {
  return editorCommand(editor, "LIST SHOWFIND", text[0] ? text + 1 : text);
}

int autosaveDialog(EditorHandle editor) {
  return editorCommand(editor, "MISC ASAVDLG", viewText(editor));
}

int selectSystem(EditorHandle editor, const char* text, ExtensionState& state) {
  const std::string system(afterFirstWord(text));
  editorCommand(editor, "CMD H", system);
  state.currentSystem = system.substr(0, kSystemLength);
  return 0;
}

std::string serviceLibraryPath(const std::string& installation, const std::string& name) {
  const std::string file = "lib" + name + ".so";
  const std::filesystem::path system = std::filesystem::path(installation) / "SYSTEM" / file;
  std::error_code error;
  if (std::filesystem::exists(system, error)) return system.string();
  const std::filesystem::path own =
      moduleDir(reinterpret_cast<const void*>(&serviceLibraryPath)) / file;
  if (std::filesystem::exists(own, error)) return own.string();
  return system.string();
}

int showServiceInformation(EditorHandle editor) {
  {
    NamedProfile profile(kEditorPathProfile);
    if (profile.containsKey(kEditorPathKey, kEditorPathApplication))
      showMessage(editor, "LPATH = \"" +
                              profile.textWithKey(kEditorPathKey, kEditorPathApplication) + "\"");
  }
  std::array<char, kInstallDirRoom> installation{};
  if (UtilGetEnv("MERLINIDIR", installation.data(),
                 static_cast<unsigned short>(installation.size())) != 0 ||
      installation[0] == '\0')
    return 0;
  showMessage(editor, "MERLINIDIR = \"" + std::string(installation.data()) + "\"");
  for (std::size_t n = 0; n < std::size(kServiceLibraries); ++n) {
    const std::string path = serviceLibraryPath(installation.data(), kServiceLibraries[n]);
    std::string line = path + fileDateText(path);
    if (n + 1 == std::size(kServiceLibraries)) line += kServiceLevel;
    showMessage(editor, line);
  }
  return 0;
}

int toggleFields(EditorHandle editor, const char* text, const ExtensionState& state) {
  const std::vector<std::string> words = blankSeparatedWords(text);
  if (words.empty() || upperCased(words[0]) != "FIELDS") {
    AdeLogo(state.firstCall ? 0 : 1, EditQueryCurrentView(editor), kRelease);
    return 0;
  }
  const std::string setting = words.size() > 1 ? upperCased(words[1]) : "";
  if (setting != "ON" && setting != "OFF") return 0;
  editorCommand(editor, "SET GLOBAL.FIELDS", setting);
  if (setting == "OFF") editorCommand(editor, "SET", "FIELDS");
  return 0;
}

int endSession(EditorHandle editor, ExtensionState& state) {
  {
    MERLProfile settings(kApplicationSettings, kProfileFile, 0);
    for (const char* key : kKeptEditorSettings) saveEditorSetting(editor, settings, key);
  }
  state.openDialog.reset();
  state.pendingTransfer.reset();
  editorCommand(editor, "LIST", "CLOSE");
  return 0;
}

int helpPanel(const char* text) {
  const std::vector<std::string> words = blankSeparatedWords(text);
  const auto word = [&words](std::size_t n) { return n < words.size() ? words[n] : std::string(); };
  const long slot = std::strtol(word(1).c_str(), nullptr, 10);
  const unsigned long panel = std::strtoul(word(3).c_str(), nullptr, 10);
  if (slot < 1 || slot > static_cast<long>(kHelpSlots)) return 0;
  if (ui::HelpWindow* window = showHelp(static_cast<int>(slot), word(2))) window->showPanel(panel);
  return 0;
}

}  // namespace merl::extension
