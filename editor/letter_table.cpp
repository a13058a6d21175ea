// The letter table.

#include "editor/letter_table.h"

#include <array>
#include <cctype>

namespace merl::extension {

namespace {

struct Row {
  char letter;
  Command command;
};

constexpr Row kRows[] = {
    {'"', Command::kSetDocumentDescription},
    {'&', Command::kStartDdsDesigner},
    {'*', Command::kRegisterEditorPath},
    {'0', Command::kStartDebugger},
    {'1', Command::kF4Action},
    {'2', Command::kStartBuildTool},
    {'3', Command::kStartBuildTool},
    {'4', Command::kStartDebugger},
    {'5', Command::kStartBuildTool},
    {'6', Command::kStartBuildTool},
    {'7', Command::kStartBuildTool},
    {'8', Command::kStartBuildTool},
    {'9', Command::kResequenceOptions},
    {'<', Command::kSelectSystem},
    {'>', Command::kShowWebPage},
    {'?', Command::kShowServiceInformation},
    {'A', Command::kEditFilePatterns},
    {'B', Command::kOpenFileDialog},
    {'C', Command::kCloseDocument},
    {'D', Command::kShellLogDocument},
    {'E', Command::kShowFindList},
    {'F', Command::kToggleFields},
    {'G', Command::kGetDialog},
    {'H', Command::kPutDocument},
    {'I', Command::kGetIntoDocument},
    {'J', Command::kStartCommDaemon},
    {'K', Command::kSaveAsDialog},
    {'L', Command::kLoadDocument},
    {'M', Command::kCleanupFileSettings},
    {'N', Command::kNewDocumentDialog},
    {'O', Command::kOpenFileDialog},
    {'P', Command::kPropertiesDialog},
    {'Q', Command::kEndSession},
    {'R', Command::kRetargetDocument},
    {'S', Command::kSaveDocument},
    {'T', Command::kToggleTrigger},
    {'U', Command::kReloadLocalDocument},
    {'V', Command::kGetFileCallback},
    {'W', Command::kIsHostDocument},
    {'X', Command::kLoadDocument},  // the letter itself is not read: X is L
    {'Y', Command::kAutosaveDialog},
    {'Z', Command::kBuildMenus},
    {'\\', Command::kChangeDocumentType},
    {'_', Command::kStartProgram},
    {'{', Command::kHelpPanel},
    {'}', Command::kStartHelpViewer},
};
static_assert(std::size(kRows) == kLetterSlots / 2, "46 of the 92 slots hold a command");

constexpr std::array<Command, kLetterSlots> kTable = [] {
  std::array<Command, kLetterSlots> table{};
  for (const Row& row : kRows)
    table[static_cast<std::size_t>(row.letter - kFirstLetter)] = row.command;
  return table;
}();

}  // namespace

Command commandOfText(const char* text) {
  if (text == nullptr || text[0] == '\0') return Command::kNone;
  // A byte above 0x7F is a character of its own, never a negative value for toupper.
  const int index = std::toupper(static_cast<unsigned char>(text[0])) - kFirstLetter;
  if (index < 0 || index >= static_cast<int>(kLetterSlots)) return Command::kNone;
  return kTable[static_cast<std::size_t>(index)];
}

}  // namespace merl::extension
