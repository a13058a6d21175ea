#include "utility/settings/merl_profile.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr char kRootProfile[] = "NVK\\BRTK Client Server for ZR/600";
constexpr char kApplicationSettings[] = "Application settings";

std::string subProfileName(const char* subName) {
  std::string name = kRootProfile;
  if (subName && *subName) name += std::string("\\") + subName;
  return name;
}

// Adds the text to each box that is given.
void addToBoxes(merl::ui::ListBox* list, merl::ui::ComboBox* combo, const std::string& text) {
  if (list) list->addAsLast(text);
  if (combo) combo->addAsLast(text);
}

void emptyBoxes(merl::ui::ListBox* list, merl::ui::ComboBox* combo) {
  if (list) list->removeAll();
  if (combo) combo->removeAll();
}

}  // namespace

const char* const MERLProfile::keyLeft = "LEFT";
const char* const MERLProfile::keyRight = "RIGHT";
const char* const MERLProfile::keyTop = "TOP";
const char* const MERLProfile::keyBottom = "BOTTOM";
const char* const MERLProfile::applSourceTypeAssoc = "SOURCE_TYPE_ASSOC";
const char* const MERLProfile::applLocalPatternAssoc = "LOCAL_PATTERN_ASSOC";
const char* const MERLProfile::applOS600PatternAssoc = "OS600_PATTERN_ASSOC";
const char* const MERLProfile::applPJMPatternAssoc = "PJM_PATTERN_ASSOC";

MERLProfile::MERLProfile(const char* subName, const char* /*fileName*/, const int& forceDefaults)
    : merl::NamedProfile(subProfileName(subName)) {
  // Only the exact spelling keeps the association tables; any other is an ordinary sub-profile.
  if (subName && std::strcmp(subName, kApplicationSettings) == 0)
    keepAssociationsUpToDate(forceDefaults);
}

MERLProfile::~MERLProfile() = default;

std::string MERLProfile::getFileName(const char* subName, const char* /*fileName*/) const {
  return subProfileName(subName);
}

int MERLProfile::saveDialogPositionSize(const char* dialog, const merl::ui::Rectangle& rectangle) {
  try {
    setDefaultApplication(dialog);
    setInteger(keyLeft, rectangle.minX());
    setInteger(keyBottom, rectangle.minY());
    setInteger(keyRight, rectangle.maxX());
    setInteger(keyTop, rectangle.maxY());
  } catch (const IException&) {
    return 0;
  }
  return 1;
}

merl::ui::Rectangle MERLProfile::getDialogPositionSize(const char* dialog) {
  setDefaultApplication(dialog);
  for (const char* key : {keyLeft, keyBottom, keyRight, keyTop})
    if (!containsKey(key)) return {};
  auto coordinate = [this](const char* key) { return static_cast<long>(integerWithKey(key)); };
  return merl::ui::Rectangle({coordinate(keyLeft), coordinate(keyBottom)},
                             {coordinate(keyRight), coordinate(keyTop)});
}

int MERLProfile::loadSourceTypesListBox(merl::ui::ListBox* box) {
  return _loadSourceTypes(box, nullptr);
}

int MERLProfile::loadSourceTypesComboBox(merl::ui::ComboBox* box) {
  return _loadSourceTypes(nullptr, box);
}

int MERLProfile::loadFilePatternsListBox(merl::ui::ListBox* box) {
  return _loadFilePatterns(box, nullptr);
}

int MERLProfile::loadFilePatternsComboBox(merl::ui::ComboBox* box) {
  return _loadFilePatterns(nullptr, box);
}

int MERLProfile::_loadSourceTypes(merl::ui::ListBox* list, merl::ui::ComboBox* combo) {
  emptyBoxes(list, combo);
  if (!containsApplication(applSourceTypeAssoc)) return 0;
  for (const auto& key : keyNames(applSourceTypeAssoc)) addToBoxes(list, combo, key);
  return 1;
}

int MERLProfile::_loadFilePatterns(merl::ui::ListBox* list, merl::ui::ComboBox* combo) {
  emptyBoxes(list, combo);
  for (const char* application :
       {applOS600PatternAssoc, applPJMPatternAssoc, applLocalPatternAssoc}) {
    if (!containsApplication(application)) continue;
    const bool local = application == applLocalPatternAssoc;
    for (auto key : keyNames(application)) {
      if (local) std::replace(key.begin(), key.end(), '/', '\\');
      addToBoxes(list, combo, key);
    }
  }
  return 0;
}
