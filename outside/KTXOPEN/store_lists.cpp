#include "outside/KTXOPEN/store_lists.h"

#include "platform/base/i_exception.h"
#include "platform/ui/models/list_box.h"
#include "utility/settings/merl_profile.h"

namespace merl::ktxopen {

namespace {

template <class Load>
std::vector<std::string> listFromStore(Load load) {
  ui::ListBox box;
  try {
    MERLProfile store(kSettingsProfile, kSettingsFile, 0);
    (store.*load)(&box);
  } catch (const IException&) {
    // A store that cannot be read offers nothing to pick; the fields still take typed text.
    return {};
  }
  return box.items();
}

}  // namespace

std::vector<std::string> sourceTypeList() {
  return listFromStore(&MERLProfile::loadSourceTypesListBox);
}

std::vector<std::string> filePatternList() {
  return listFromStore(&MERLProfile::loadFilePatternsListBox);
}

}  // namespace merl::ktxopen
