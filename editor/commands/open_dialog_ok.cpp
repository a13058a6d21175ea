// The load of the open dialog's choice, and the kept open dialog's handler that runs it.

#include "editor/commands/open_dialog_ok.h"

#include <string>

#include "editor/commands/open_dialog_handler.h"
#include "editor/extension_state.h"
#include "editor/load/load_document.h"
#include "editor/load/open_arguments.h"
#include "outside/KTXOPEN/i_file600_dialog.h"

namespace merl::extension {

int openDialogOK(EditorHandle editor, const IFile600Dialog& dialog, ExtensionState& state) {
  const std::string& name = dialog.fileName();
  if (name.empty()) return 0;
  std::string command = "L " + quotedName(name, true);
  if (!dialog.sourceType().empty()) command += " /ST " + dialog.sourceType();
  command += dialog.sequenceNumbers() ? " /N Y" : " /N N";
  if (dialog.isBrowse()) command += " /V";
  return loadDocument(editor, command.c_str(), state);
}

int OpenDialogHandler::confirm(IFile600Dialog& dialog) {
  return openDialogOK(editor_, dialog, extensionState());
}

}  // namespace merl::extension
