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
#include "utility/merl_profile.h"
#include "utility/util_env.h"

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
struct Outcome {
  int result = 0;
  bool completed = true;
};

// Runs the command; nothing when its row has no command built in yet, which selects nothing.
std::optional<Outcome> runCommand(Command command, EditorHandle editor, const char* text,
                                  ExtensionState& state) {
  switch (command) {
    case Command::kSaveDocument:
      if (const auto refused = hostCheckOfSave(editor, text)) return Outcome{*refused, false};
      return Outcome{saveDocument(editor, text)};
    case Command::kLoadDocument:
      return Outcome{loadDocument(editor, text, state)};
    case Command::kGetIntoDocument:
      return Outcome{getIntoDocument(editor, text)};
    case Command::kCleanupFileSettings:
      return Outcome{fileSettingsCleanup(editor)};
    case Command::kGetFileCallback:
      return Outcome{getFileCallback(state)};
    case Command::kPutDocument:
      return Outcome{putDocument(editor, state)};
    case Command::kCloseDocument:
      return Outcome{closeDocument(editor)};
    case Command::kIsHostDocument:
      return Outcome{isHostDocument(editor)};
    case Command::kShellLogDocument:
      return Outcome{shellLogDocument(editor, text, state)};
    case Command::kRetargetDocument:
      return Outcome{retargetDocument(editor, text)};
    case Command::kReloadLocalDocument:
      return Outcome{reloadLocalDocument(editor, text)};
    case Command::kBuildMenus:
      buildMenus(editor, text, state);
      return Outcome{0};
    case Command::kSetDocumentDescription:
      return Outcome{setDocumentDescription(editor)};
    case Command::kStartDdsDesigner:
      return Outcome{startDdsDesigner(editor)};
    case Command::kRegisterEditorPath:
      return Outcome{registerEditorPath(editor, text)};
    case Command::kStartDebugger:
      return Outcome{startDebugger(editor, text)};
    case Command::kF4Action:
      return Outcome{f4Action(editor, state)};
    case Command::kStartBuildTool:
      return Outcome{startBuildTool(editor, text)};
    case Command::kResequenceOptions:
      return Outcome{resequenceOptions(editor)};
    case Command::kSelectSystem:
      return Outcome{selectSystem(editor, text, state)};
    case Command::kShowWebPage:
      return Outcome{showWebPage(text)};
    case Command::kShowServiceInformation:
      return Outcome{showServiceInformation(editor)};
    case Command::kShowFindList:
      return Outcome{showFindList(editor, text)};
    case Command::kToggleFields:
      return Outcome{toggleFields(editor, text, state)};
    case Command::kStartCommDaemon:
      return Outcome{startCommDaemon()};
    case Command::kEndSession:
      return Outcome{endSession(editor, state)};
    case Command::kAutosaveDialog:
      return Outcome{autosaveDialog(editor)};
    case Command::kStartProgram:
      return Outcome{startProgram(text)};
    case Command::kHelpPanel:
      return Outcome{helpPanel(text)};
    case Command::kStartHelpViewer:
      return Outcome{startHelpViewer(text)};
    case Command::kEditFilePatterns:
      return Outcome{editFilePatterns(editor, state)};
    case Command::kOpenFileDialog:
      return Outcome{openFileDialog(editor, isBrowseLetter(text), state)};
    case Command::kChangeDocumentType:
      return Outcome{changeDocumentType(editor, text, state)};
    case Command::kSaveAsDialog:
      return Outcome{saveAsDialog(editor, state)};
    case Command::kGetDialog:
      return Outcome{getDialog(editor, state)};
    case Command::kNewDocumentDialog:
      return Outcome{newDocumentDialog(editor, state)};
    case Command::kPropertiesDialog:
      return Outcome{propertiesDialog(editor, state)};
    case Command::kToggleTrigger:
      return Outcome{toggleTrigger(editor, text, state)};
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
  const auto outcome = runCommand(commandOfText(command), editor, command, state);
  if (!outcome) return 0;
  if (outcome->completed) state.firstCall = false;
  return outcome->result;
}

}  // namespace merl::extension
