#pragma once
// The handler of the kept open dialog (commands B and O): each time the user opens a file with
// the dialog's Open button, the file is loaded for the editor that last showed the dialog.

#include "editor/editor_calls.h"
#include "platform/KTXOPEN/i_file600_dialog_handler.h"

class IFile600Dialog;

namespace merl::extension {

struct ExtensionState;

// Loads the file the open dialog's user chose: "L" with the name (in double quotes when it holds
// a blank), " /ST" and the chosen source type when there is one, " /N Y" or " /N N" for the
// sequence-number choice and " /V" for browsing. The load's result; 0 when no name was chosen.
int openDialogOK(EditorHandle editor, const IFile600Dialog& dialog, ExtensionState& state);

class OpenDialogHandler : public IFile600DialogHandler {
 public:
  // The editor of the B or O command now showing the dialog (null until the first).
  void setEditor(EditorHandle editor) { editor_ = editor; }
  EditorHandle editor() const { return editor_; }

  // Runs openDialogOK with the stored editor and the dialog; its result.
  int confirm(IFile600Dialog& dialog) override;

 private:
  EditorHandle editor_ = nullptr;
};

}  // namespace merl::extension
