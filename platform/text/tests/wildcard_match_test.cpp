#include "platform/text/wildcard_match.h"

#include <gtest/gtest.h>

namespace merl {
namespace {

TEST(WildcardMatch, StarsQuestionMarksCaseAndSeparators) {
  const WildcardRules exact;
  const WildcardRules folded{.ignoreCase = true};
  const WildcardRules paths{.ignoreCase = true, .separatorsAlike = true};
  const struct {
    const char* pattern;
    const char* name;
    WildcardRules rules;
    bool matches;
  } cases[] = {
      {"*", "", exact, true},           {"a*", "a*", exact, true},
      {"a?c", "abc", exact, true},      {"a?c", "ac", exact, false},
      {"*.txt", "x.TXT", exact, false}, {"*.txt", "x.TXT", folded, true},
      {"*b*", "abc", exact, true},      {"a\\*", "a\\bc", exact, true},
      {"[a]", "a", exact, false},       {"a/b", "A\\B", paths, true},
      {"a/b", "a\\b", folded, false},   {"*a*a*a*a*b", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", exact, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(matchesWildcards(c.pattern, c.name, c.rules), c.matches)
        << c.pattern << " " << c.name;
}

}  // namespace
}  // namespace merl
