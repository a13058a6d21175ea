#pragma once
// Matching of a whole name against a pattern of '*' (any run of characters, an empty one too)
// and '?' (any one character); every other character stands for itself and there is no escape.

#include <string_view>

namespace merl {

struct WildcardRules {
  bool ignoreCase = false;       // ASCII letters match without regard to case
  bool separatorsAlike = false;  // a '/' or '\' in the pattern matches either in the name
};

bool matchesWildcards(std::string_view pattern, std::string_view name, WildcardRules rules = {});

}  // namespace merl
