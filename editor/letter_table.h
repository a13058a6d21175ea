#pragma once
// The extension's command language: the first character of the text after MERL, upper-cased,
// selects one command from a table of 92 slots (the character minus 34, the double quote), 46 of
// them with a command.

#include <cstddef>
#include <cstdint>

namespace merl::extension {

enum class Command : std::uint8_t {
  kNone,  // no row: the text selects nothing
  kSetDocumentDescription,
  kStartDdsDesigner,
  kRegisterEditorPath,
  kStartDebugger,
  kF4Action,
  kStartBuildTool,
  kResequenceOptions,
  kSelectSystem,
  kShowWebPage,
  kShowServiceInformation,
  kEditFilePatterns,
  kOpenFileDialog,
  kCloseDocument,
  kShellLogDocument,
  kShowFindList,
  kToggleFields,
  kGetDialog,
  kPutDocument,
  kGetIntoDocument,
  kStartCommDaemon,
  kSaveAsDialog,
  kLoadDocument,
  kCleanupFileSettings,
  kNewDocumentDialog,
  kPropertiesDialog,
  kEndSession,
  kRetargetDocument,
  kSaveDocument,
  kToggleTrigger,
  kReloadLocalDocument,
  kGetFileCallback,
  kIsHostDocument,
  kAutosaveDialog,
  kBuildMenus,
  kChangeDocumentType,
  kStartProgram,
  kHelpPanel,
  kStartHelpViewer,
};

inline constexpr std::size_t kLetterSlots = 92;
inline constexpr int kFirstLetter = '"';

// The command of a command text's first character (upper-cased with the locale's single-byte
// case mapping); kNone for a null or empty text, a character outside the table and an empty
// slot.
Command commandOfText(const char* text);

}  // namespace merl::extension
