#pragma once
// The commands that put up the dialog library's dialogs: the file-pattern editor (A), the open
// dialog for browsing and for editing (B, O), the get dialog (G), Save As (K), the new-document
// dialog (N), the properties dialog (P) and the source-type editor (T). Each dialog's owner is
// the editor's current view, except the kept open dialog's, which is the desktop. A dialog that
// cannot be made makes its command return 1; every dialog but the open dialog is deleted on every
// way out of its command.

#include "editor/editor_calls.h"

namespace merl::extension {

struct ExtensionState;

// Command A: the file-pattern editor. 0; 1 when it cannot be made.
int editFilePatterns(EditorHandle editor, ExtensionState& state);
// Commands B (`browse`) and O: the kept open dialog, made at the first use, switched between
// browse and edit mode, with the current document's name. 1 while the open or get dialog is
// shown (the open dialog is brought forward) or when it cannot be made; openDialogOK's result
// when the user confirmed; else 0. A dialog that throws while in use is made afresh once.
int openFileDialog(EditorHandle editor, bool browse, ExtensionState& state);
// Command G: the get dialog, with the current document's name, then the insert of the chosen
// file (with its sequence numbers and dates when the prefix was chosen). 1 while the open or get
// dialog is shown or when it cannot be made; the insert's result after OK; else 0.
int getDialog(EditorHandle editor, ExtensionState& state);
// Command K: Save As, with the current document's name and description (a host member's
// dialog lists the local files of its source type's pattern); the document takes the chosen
// name and origin (retargetDocument) and is saved there with the chosen description, and the
// name becomes the editor's recent file. 1 when it cannot be made; a failed re-target's result
// (nothing saved); else the save's result; 0 when cancelled.
int saveAsDialog(EditorHandle editor, ExtensionState& state);
// Command N: the new-document dialog, then the load of a new document of the chosen source type
// (with sequence numbers when the box was cleared). 1 when it cannot be made; the load's result
// after OK; else 0.
int newDocumentDialog(EditorHandle editor, ExtensionState& state);
// Command P: the current document's properties; what the user changed is kept in its record, in
// the settings store, in the local file's attributes and in the editor. 0 (also without a
// record); 1 when it cannot be made.
int propertiesDialog(EditorHandle editor, ExtensionState& state);
// Command T: the word TRIGGER (any case) makes the editor parse the whole document at each
// trigger; else the source-type editor. 0; 1 when the editor cannot be made.
int toggleTrigger(EditorHandle editor, const char* text, ExtensionState& state);

}  // namespace merl::extension
