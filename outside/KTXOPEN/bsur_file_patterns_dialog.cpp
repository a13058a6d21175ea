#include "outside/KTXOPEN/bsur_file_patterns_dialog.h"

#include "outside/KTXOPEN/store_lists.h"
#include "utility/settings/merl_profile.h"

BsurFilePatternsDialog::BsurFilePatternsDialog(merl::ui::Handle owner,
                                               const merl::ktxopen::DialogParms&)
    : AssociationDialog(owner, kDialogId, {"File Patterns", "Pattern:", "Source type:"},
                        // In the order the store's profile lists them.
                        {{MERLProfile::applOS600PatternAssoc, "Host members"},
                         {MERLProfile::applPJMPatternAssoc, "Project parts"},
                         {MERLProfile::applLocalPatternAssoc, "Workstation files", true}},
                        merl::ktxopen::filePatternList(), merl::ktxopen::sourceTypeList()) {}

BsurFilePatternsDialog::~BsurFilePatternsDialog() = default;
