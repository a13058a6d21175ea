// One call of the extension.

#include "editor/extension_call.h"

#include <array>
#include <optional>

#include "editor/commands/dialog_commands.h"
#include "editor/commands/f4_action.h"
#include "editor/commands/get_into_document.h"
#include "editor/commands/housekeeping_commands.h"
#include "editor/commands/tool_commands.h"
#include "editor/document/document_helpers.h"
#include "editor/document/document_type_change.h"
#include "editor/extension_state.h"
#include "editor/host/shell_log.h"
#include "editor/host/transfer_callbacks.h"
#include "editor/letter_table.h"
#include "editor/load/load_document.h"
#include "editor/messages/menus.h"
#include "editor/messages/settings_messages.h"
#include "editor/save/retarget_document.h"
#include "editor/save/save_check.h"
#include "editor/save/save_document.h"
#include "utility/settings/merl_profile.h"
#include "utility/environment/util_env.h"

namespace merl::extension {

namespace {

constexpr std::uint16_t kReasonSetUp = 1;
constexpr std::uint16_t kReasonEnd = 3;

void firstCallSetUp(EditorHandle editor, ExtensionState& state) {
  MERLProfile settings(kApplicationSettings, kProfileFile, 0);
  for (const char* key : kKeptEditorSettings) copySettingToEditor(editor, settings, key);
  editorCommand(editor, "SET TIMEOUT", "-1");
  std::array<char, 4096> installation{};
  UtilGetIniDir(installation.data(), static_cast<unsigned short>(installation.size()));
  editorCommand(editor, "SET GLOBAL.MERLINSTALLDIR", installation.data());
  state.currentSystem.clear();
}

// B opens for browsing, O for editing.
bool isBrowseLetter(const char* text) { return text[0] == 'B' || text[0] == 'b'; }

// How a command ended: its result, and whether it completed (a refused save did not).
struct CommandResult {
  int result = 0;
  bool completed = true;
};

// Runs the command; nothing when its row has no command built in yet, which selects nothing.
std::optional<CommandResult> runCommand(Command command, EditorHandle editor, const char* text,
                                        ExtensionState& state) {
  switch (command) {
    case Command::kSaveDocument:
      if (const auto refused = hostCheckOfSave(editor, text)) return CommandResult{*refused, false};
      return CommandResult{saveDocument(editor, text)};
    case Command::kLoadDocument:
      return CommandResult{loadDocument(editor, text, state)};
    case Command::kGetIntoDocument:
      return CommandResult{getIntoDocument(editor, text)};
    case Command::kCleanupFileSettings:
      return CommandResult{fileSettingsCleanup(editor)};
    case Command::kGetFileCallback:
      return CommandResult{getFileCallback(state)};
    case Command::kPutDocument:
      return CommandResult{putDocument(editor, state)};
    case Command::kCloseDocument:
      return CommandResult{closeDocument(editor)};
    case Command::kIsHostDocument:
      return CommandResult{isHostDocument(editor)};
    case Command::kShellLogDocument:
      return CommandResult{shellLogDocument(editor, text, state)};
    case Command::kRetargetDocument:
      return CommandResult{retargetDocument(editor, text)};
    case Command::kReloadLocalDocument:
      return CommandResult{reloadLocalDocument(editor, text)};
    case Command::kBuildMenus:
      buildMenus(editor, text, state);
      return CommandResult{0};
    case Command::kSetDocumentDescription:
      return CommandResult{setDocumentDescription(editor)};
    case Command::kStartDdsDesigner:
      return CommandResult{startDdsDesigner(editor)};
    case Command::kRegisterEditorPath:
      return CommandResult{registerEditorPath(editor, text)};
    case Command::kStartDebugger:
      return CommandResult{startDebugger(editor, text)};
    case Command::kF4Action:
      return CommandResult{f4Action(editor, state)};
    case Command::kStartBuildTool:
      return CommandResult{startBuildTool(editor, text)};
    case Command::kResequenceOptions:
      return CommandResult{resequenceOptions(editor)};
    case Command::kSelectSystem:
      return CommandResult{selectSystem(editor, text, state)};
    case Command::kShowWebPage:
      return CommandResult{showWebPage(text)};
    case Command::kShowServiceInformation:
      return CommandResult{showServiceInformation(editor)};
    case Command::kShowFindList:
      return CommandResult{showFindList(editor, text)};
    case Command::kToggleFields:
      return CommandResult{toggleFields(editor, text, state)};
    case Command::kStartCommDaemon:
      return CommandResult{startCommDaemon()};
    case Command::kEndSession:
      return CommandResult{endSession(editor, state)};
    case Command::kAutosaveDialog:
      return CommandResult{autosaveDialog(editor)};
    case Command::kStartProgram:
      return CommandResult{startProgram(text)};
    case Command::kHelpPanel:
      return CommandResult{helpPanel(text)};
    case Command::kStartHelpViewer:
      return CommandResult{startHelpViewer(text)};
    case Command::kEditFilePatterns:
      return CommandResult{editFilePatterns(editor, state)};
    case Command::kOpenFileDialog:
      return CommandResult{openFileDialog(editor, isBrowseLetter(text), state)};
    case Command::kChangeDocumentType:
      return CommandResult{changeDocumentType(editor, text, state)};
    case Command::kSaveAsDialog:
      return CommandResult{saveAsDialog(editor, state)};
    case Command::kGetDialog:
      return CommandResult{getDialog(editor, state)};
    case Command::kNewDocumentDialog:
      return CommandResult{newDocumentDialog(editor, state)};
    case Command::kPropertiesDialog:
      return CommandResult{propertiesDialog(editor, state)};
    case Command::kToggleTrigger:
      return CommandResult{toggleTrigger(editor, text, state)};
    default:
      return std::nullopt;
  }
}

}  // namespace

int extensionCall(EditorHandle editor, std::uint16_t reason, const char* text,
                  ExtensionState& state) {
  if (state.firstCall) firstCallSetUp(editor, state);
  if (reason == kReasonSetUp || reason == kReasonEnd) return 0;
  const char* command = text ? text : "";
  const auto commandResult = runCommand(commandOfText(command), editor, command, state);
  if (!commandResult) return 0;
  if (commandResult->completed) state.firstCall = false;
  return commandResult->result;
}

}  // namespace merl::extension
