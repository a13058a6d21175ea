#pragma once
// The browse copy: an open host member asked for again with BROWSE opens a second, read-only
// document over a copy of the open document's local text, named with ": Original".

#include "editor/editor_calls.h"

class MERLProfile;

namespace merl::extension {

struct DocumentInfo;

// Opens the copy of `open` (the current document's record) and attaches a record of its own to
// it: the answer of the editor's open command. When the open fails (negative) or attaches
// nothing (3), its answer is returned and the copy's file and record are gone again; -6 when no
// copy file could be made (the reason on the message line). `settings` is the load's
// "Application settings" store.
int browseCopy(EditorHandle editor, const DocumentInfo& open, MERLProfile& settings);

}  // namespace merl::extension
