#pragma once
// The load of the file that the open dialog's user chose (commands B and O, and the kept open
// dialog's handler).

#include "editor/editor_calls.h"

class IFile600Dialog;

namespace merl::extension {

struct ExtensionState;

// Loads the file the open dialog's user chose: "L" with the name (in double quotes when it holds
// a blank), " /ST" and the chosen source type when there is one, " /N Y" or " /N N" for the
// sequence-number choice and " /V" for browsing. The load's result; 0 when no name was chosen.
int openDialogOK(EditorHandle editor, const IFile600Dialog& dialog, ExtensionState& state);

}  // namespace merl::extension
