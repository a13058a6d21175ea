#pragma once
// The handler of a file dialog that stays up while the user opens one file after another: the
// dialog calls its confirm operation each time the user presses the dialog's Open button.

#include "outside/KTXOPEN/ktxopen_api.h"

class IFile600Dialog;

class KTXOPEN_API IFile600DialogHandler {
 public:
  virtual ~IFile600DialogHandler();
  // The user confirmed the dialog's choice with Open; the dialog's answers hold it. Called on the
  // thread that shows the dialog, while the dialog is off the screen; it comes up again when this
  // returns. The result is the handler's own; the dialog does not use it. Does nothing here.
  virtual int confirm(IFile600Dialog& dialog);
};
