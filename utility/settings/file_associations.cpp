// The file-type association tables of the settings store: their upkeep, look-ups and the
// upper-casing of file names for them.

#include <cstring>
#include <span>
#include <string>
#include <string_view>

#include "platform/text/ascii_case.h"
#include "utility/settings/association_defaults.h"
#include "utility/settings/merl_profile.h"
#include "utility/settings/name_pattern.h"
#include "utility/environment/util_env.h"

namespace {

using merl::utility::Association;

constexpr char kLevelSetting[] = "ASSOCIATIONS";
constexpr char kLevelDefaults[] = "V3R2M0";
constexpr char kLevelV3R2M1[] = "V3R2M1";
constexpr unsigned short kSettingBufferSize = 260;

// The look-up forms of a name; each is tested against its own table.
constexpr std::string_view kPartForm = "*/*/*/*";
constexpr std::string_view kMemberForm = "*/*(*)";
constexpr std::string_view kLibraryPathForm = "*.LIB\\*.FILE\\*.MBR";

struct Table {
  const char* application;
  std::span<const Association> defaults;
};

const Table kTables[] = {
    {MERLProfile::applSourceTypeAssoc, merl::utility::kDefaultSourceTypes},
    {MERLProfile::applLocalPatternAssoc, merl::utility::kDefaultLocalPatterns},
    {MERLProfile::applOS600PatternAssoc, merl::utility::kDefaultHostPatterns},
    {MERLProfile::applPJMPatternAssoc, merl::utility::kDefaultPartPatterns},
};

std::string_view trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r\n\v\f");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t\r\n\v\f");
  return text.substr(first, last - first + 1);
}

bool equalIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         merl::upperCased(std::string(a)) == merl::upperCased(std::string(b));
}

// A path of the host's library file system becomes LIB/FILE(MEMBER); a later word of a kind
// replaces an earlier one, and a kind with no word stays empty.
std::string memberOfLibraryPath(const std::string& path) {
  std::string library, file, member;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find_first_of("\\/ ", start);
    if (end == std::string::npos) end = path.size();
    const std::string_view word(path.data() + start, end - start);
    if (word.ends_with(".LIB"))
      library = word.substr(0, word.size() - 4);
    else if (word.ends_with(".FILE"))
      file = word.substr(0, word.size() - 5);
    else if (word.ends_with(".MBR"))
      member = word.substr(0, word.size() - 4);
    start = end + 1;
  }
  return library + "/" + file + "(" + member + ")";
}

}  // namespace

void MERLProfile::keepAssociationsUpToDate(int forceDefaults) {
  bool anyTable = false;
  for (const Table& table : kTables) {
    if (containsApplication(table.application)) {
      anyTable = true;
      break;
    }
  }
  if (forceDefaults || !anyTable) createDefaultAssociations();

  char level[kSettingBufferSize];
  if (UtilGetEnv(kLevelSetting, level, sizeof level) == 0 && std::strcmp(level, kLevelV3R2M1) == 0)
    return;
  writeAll([this] {
    for (const auto& addition : merl::utility::kV3R2M1Additions)
      setText(addition.association.key, addition.association.value, addition.application);
  });
  UtilSetEnv(kLevelSetting, kLevelV3R2M1);
}

int MERLProfile::createDefaultAssociations() {
  try {
    // One transaction: the tables are replaced whole or (after a failure) not at all.
    writeAll([this] {
      for (const Table& table : kTables)
        if (containsApplication(table.application)) removeApplication(table.application);
      for (const Table& table : kTables) {
        setDefaultApplication(table.application);
        for (const Association& association : table.defaults)
          setText(association.key, association.value);
      }
    });
    UtilSetEnv(kLevelSetting, kLevelDefaults);
  } catch (...) {
    return 0;
  }
  return 1;
}

std::string MERLProfile::getSourceTypeForFilePattern(const std::string& name) {
  std::string copy = merl::upperCased(name);
  if (copy.starts_with('<')) {
    if (auto close = copy.find('>'); close != std::string::npos) copy.erase(0, close + 1);
  }

  // An absolute Linux path is always a workstation file, however many '/' it holds.
  const bool absolutePath = copy.starts_with('/');
  const char* application = applLocalPatternAssoc;
  if (!absolutePath && merl::utility::matchesPattern(kPartForm, copy, false)) {
    application = applPJMPatternAssoc;
  } else if (!absolutePath && merl::utility::matchesPattern(kMemberForm, copy, false)) {
    application = applOS600PatternAssoc;
  } else if (merl::utility::matchesPattern(kLibraryPathForm, copy, true)) {
    copy = memberOfLibraryPath(copy);
    application = applOS600PatternAssoc;
  }

  if (!containsApplication(application)) return {};
  const bool local = application == applLocalPatternAssoc;
  for (const std::string& key : keyNames(application))
    if (merl::utility::matchesPattern(key, copy, local))
      return textWithKey(key.c_str(), application);
  return {};
}

std::string MERLProfile::getLangProfileForSourceType(const std::string& sourceType) {
  if (!containsApplication(applSourceTypeAssoc)) return {};
  for (const std::string& key : keyNames(applSourceTypeAssoc))
    if (equalIgnoringCase(key, sourceType)) return textWithKey(key.c_str(), applSourceTypeAssoc);
  return {};
}

std::string MERLProfile::getSourceTypesFromProfile() {
  std::string types;
  if (!containsApplication(applSourceTypeAssoc)) return types;
  for (const std::string& key : keyNames(applSourceTypeAssoc)) {
    types += trimmed(key);
    types += '\0';
  }
  return types;
}

std::string upperCaseFileName(const std::string& name) {
  std::string result;
  result.reserve(name.size());
  std::size_t start = 0;
  int quote = 0;  // the number of the quote that begins the current piece (0: none)
  while (start < name.size()) {
    const std::size_t next = name.find('"', start + (quote > 0 ? 1 : 0));
    const bool last = next == std::string::npos;
    const std::string piece = name.substr(start, last ? std::string::npos : next - start);
    // A quoted piece keeps its case; so the text after an unmatched last quote is upper-cased.
    const bool keepsCase = quote % 2 == 1 && !last;
    result += keepsCase ? piece : merl::upperCased(piece);
    if (last) break;
    start = next;
    ++quote;
  }
  return result;
}
