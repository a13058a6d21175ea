#pragma once
// The load command (L and X): resolves the file argument to a system and a name, and handles
// help, event lists, documents already open, the browse copy and wildcard file lists. The member
// check and the fetch and opening of a document not yet open are the hooks of ExtensionState.

#include "editor/editor_calls.h"

namespace merl::extension {

struct ExtensionState;

// Runs the load for the command's whole text (its letter first): 0 or the editor's answer on
// success, -6 when the load failed, a negative editor result, or 3.
int loadDocument(EditorHandle editor, const char* text, ExtensionState& state);

}  // namespace merl::extension
