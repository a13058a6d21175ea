#include "utility/settings/name_pattern.h"

#include "platform/text/wildcard_match.h"

namespace merl::utility {

bool matchesPattern(std::string_view pattern, std::string_view name, bool separatorsAlike) {
  return matchesWildcards(pattern, name, {.ignoreCase = true, .separatorsAlike = separatorsAlike});
}

}  // namespace merl::utility
