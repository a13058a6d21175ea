#pragma once
// The transfer callbacks that the editor runs nested inside the extension's submissions (V, the
// download of the pending request; H, the upload of the current document), the release of a
// document when the editor closes it (C) and the question whether the current document is a host
// member (W).

#include "editor/editor_calls.h"

namespace merl::extension {

struct ExtensionState;

// Command V: downloads the pending request into its local path, its stamp cleared first; the
// code in its transferRc. 0 (also when nothing is pending).
int getFileCallback(ExtensionState& state);
// Command H: puts the current host member's local copy back (and records a part's change); a
// failure is shown (Yes opens the command-shell log). The code, 0 on success and for a document
// that is local, browsed or has no record.
int putDocument(EditorHandle editor, ExtensionState& state);
// Command C: unlocks the host member unless browsed, removes the local copy with its settings
// and the autosave entry, frees the record and detaches it from the document. 0.
int closeDocument(EditorHandle editor);
// Command W: 1 for a current document whose record is a host member, else 0.
int isHostDocument(EditorHandle editor);

}  // namespace merl::extension
