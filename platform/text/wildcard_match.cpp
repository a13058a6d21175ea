#include "platform/text/wildcard_match.h"

#include <cstddef>

namespace merl {

namespace {

char folded(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool isSeparator(char c) { return c == '/' || c == '\\'; }

bool sameCharacter(char patternChar, char nameChar, WildcardRules rules) {
  if (rules.separatorsAlike && isSeparator(patternChar)) return isSeparator(nameChar);
  return rules.ignoreCase ? folded(patternChar) == folded(nameChar) : patternChar == nameChar;
}

}  // namespace

bool matchesWildcards(std::string_view pattern, std::string_view name, WildcardRules rules) {
  // Greedy scan that falls back to the latest '*': linear in practice, never exponential.
  std::size_t p = 0;
  std::size_t n = 0;
  std::size_t star = std::string_view::npos;  // position of the latest '*' in the pattern
  std::size_t starName = 0;                   // name position that '*' was last tried up to
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      starName = n;
    } else if (p < pattern.size() &&
               (pattern[p] == '?' || sameCharacter(pattern[p], name[n], rules))) {
      ++p;
      ++n;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      n = ++starName;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

}  // namespace merl
