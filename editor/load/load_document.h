#pragma once
// The load command (L and X): resolves the file argument to a system and a name, and handles
// help, event lists, documents already open, the browse copy and wildcard file lists; a document
// not yet open goes through the host member check (member_check.h) and the opening
// (open_document.h).

#include "editor/editor_calls.h"

namespace merl::extension {

struct ExtensionState;

// Runs the load for the command's whole text (its letter first): 0 or the editor's answer on
// success, -6 when the load failed, a negative editor result, or 3.
int loadDocument(EditorHandle editor, const char* text, ExtensionState& state);

}  // namespace merl::extension
