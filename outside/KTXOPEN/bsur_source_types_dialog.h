#pragma once
// The source-type editor: the source types of the settings store, each with the language
// profile the editor parses it with; the user adds, changes and removes them (see
// AssociationDialog).

#include "outside/KTXOPEN/association_dialog.h"

class KTXOPEN_API BsurSourceTypesDialog : public merl::ktxopen::AssociationDialog {
 public:
  static constexpr unsigned long kDialogId = 1300;
  // Over the window `owner` (0: the desktop); `parms` is taken and not used. Throws
  // std::bad_alloc when the dialog cannot be made.
  BsurSourceTypesDialog(merl::ui::Handle owner, const merl::ktxopen::DialogParms& parms);
  ~BsurSourceTypesDialog() override;
};
