#pragma once
// Command backslash: a new source type or sequence-number mode for the current document. A
// document that changes (or was open for browsing) is quit and loaded again with the new
// settings, after an offer to save its changes; one that does not change is filled again from
// its local copy, so that the editor parses it afresh.

#include "editor/editor_calls.h"

namespace merl::extension {

struct ExtensionState;

// `text`: the letter's word, then SRCTYPE (ST, the new type as written, at most 10 characters)
// and SEQNUM (N, "Y" turns sequence numbers on, any other value off). 0 without a record or
// when the user cancels; 1 for a document without a file; a failed save's nonzero result; else
// the result of the new load or of the refill's insert.
int changeDocumentType(EditorHandle editor, const char* text, ExtensionState& state);

}  // namespace merl::extension
