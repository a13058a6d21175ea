#pragma once
// The handler of the kept open dialog (commands B and O): each time the user opens a file with
// the dialog's Open button, the file is loaded for the editor that last showed the dialog. The
// process's state holds it, so it stands beneath the load: its confirm is defined with the load
// it runs, in open_dialog_ok.cpp.

#include "editor/editor_calls.h"
#include "outside/KTXOPEN/i_file600_dialog_handler.h"

class IFile600Dialog;

namespace merl::extension {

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
