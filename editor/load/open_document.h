#pragma once
// The opening of a load: a local file's stored origin, the source type and editor document
// type, the new-document prompt, the editor's open command, the document's record, its editor
// settings, an auto-saved text brought back, its auto-save name registered and the fixed menu
// items.

#include "editor/editor_calls.h"
#include "editor/load/load_values.h"

namespace merl::extension {

struct ExtensionState;

// A host document: the part fetch, the record-length check and the download, then the opening;
// a local file: its stored attributes, then the opening. The load's result: the editor's answer
// to its open command (3: nothing attached), 0 when the prompt was cancelled, -6 or a negative
// editor answer when it failed. A host document that does not open leaves no lock and no copy.
int openLoadedDocument(EditorHandle editor, LoadValues& values, ExtensionState& state);

// Reads a local file's stored origin into the values: sequence numbers (unless the SEQNUM option
// decides), the member it came from, its stamp and record length.
void readLocalAttributes(LoadValues& values);

}  // namespace merl::extension
