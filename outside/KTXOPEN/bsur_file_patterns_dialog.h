#pragma once
// The file-pattern editor: the patterns of host member names, project part names and workstation
// file names, each with the source type a name that matches it gets; the user adds, changes and
// removes them (see AssociationDialog).

#include "outside/KTXOPEN/association_dialog.h"

class KTXOPEN_API BsurFilePatternsDialog : public merl::ktxopen::AssociationDialog {
 public:
  static constexpr unsigned long kDialogId = 1400;
  // Over the window `owner` (0: the desktop); `parms` is taken and not used. Throws
  // std::bad_alloc when the dialog cannot be made.
  BsurFilePatternsDialog(merl::ui::Handle owner, const merl::ktxopen::DialogParms& parms);
  ~BsurFilePatternsDialog() override;
};
