#include "outside/KTXOPEN/bsur_source_types_dialog.h"

#include <algorithm>

#include "outside/KTXOPEN/store_lists.h"
#include "platform/base/i_exception.h"
#include "utility/settings/merl_profile.h"

namespace {

// The language profiles the source types name, each once, in store order; empty when the store
// cannot be read.
std::vector<std::string> languageProfiles() {
  std::vector<std::string> profiles;
  try {
    MERLProfile store(merl::ktxopen::kSettingsProfile, merl::ktxopen::kSettingsFile, 0);
    for (const std::string& type : merl::ktxopen::sourceTypeList()) {
      std::string profile = store.getLangProfileForSourceType(type);
      if (!profile.empty() &&
          std::find(profiles.begin(), profiles.end(), profile) == profiles.end())
        profiles.push_back(std::move(profile));
    }
  } catch (const IException&) {
    // Nothing to offer; the field still takes a typed profile.
  }
  return profiles;
}

}  // namespace

BsurSourceTypesDialog::BsurSourceTypesDialog(merl::ui::Handle owner,
                                             const merl::ktxopen::DialogParms&)
    : AssociationDialog(owner, kDialogId, {"Source Types", "Source type:", "Language profile:"},
                        {{MERLProfile::applSourceTypeAssoc, "Source types"}},
                        merl::ktxopen::sourceTypeList(), languageProfiles()) {}

BsurSourceTypesDialog::~BsurSourceTypesDialog() = default;
