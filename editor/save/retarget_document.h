#pragma once
// Command R: the current document takes a new name and with it a new origin, a host member
// ("<" system ">" LIB/FILE(MBR)) or a local file (a path). No text moves: the Save-As dialog
// calls it and then saves the document under its new origin.

#include "editor/editor_calls.h"

namespace merl::extension {

// `text`: the command letter's word, then the new name. Checks the target (an existing one only
// after the user agrees to replace it), releases what the old origin held (the old member's
// lock, or the local copy of a host member that becomes a local file), locks a new host member,
// rewrites the document's record, renames the editor document and carries its auto-save entry
// over to the new name.
//
// 0 for a document without record (nothing done); -2 when the target is refused (a part, a name
// that is not valid, a check answer with its message, No to the replace question); 1 when the
// system is not active or busy, or the new member cannot be locked; else the editor's result of
// the renaming. A refusal leaves the record, the locks, the editor and the settings as they were.
int retargetDocument(EditorHandle editor, const char* text);

}  // namespace merl::extension
