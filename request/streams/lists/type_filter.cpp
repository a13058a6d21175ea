// Wildcard matching for the type filter.

#include "request/streams/lists/type_filter.h"

#include <cstddef>

namespace merl::request {

bool wildcardMatch(std::string_view pattern, std::string_view text) {
  // Greedy, going back to the last '*' on a mismatch: linear in the common case, never
  // exponential.
  constexpr std::size_t kNone = std::string_view::npos;
  std::size_t p = 0, t = 0, star = kNone, resume = 0;
  while (t < text.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == text[t])) {
      ++p;
      ++t;
    } else if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = t;
    } else if (star != kNone) {
      p = star + 1;
      t = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

bool typeFilterMatches(std::string_view type, const char* filter) {
  if (filter == nullptr) return false;
  // A host command separates the values of a list with blanks or commas: "TXT*, DOC?".
  constexpr std::string_view kSeparators = " ,";
  const std::string_view words(filter);
  for (std::size_t start = words.find_first_not_of(kSeparators); start != std::string_view::npos;) {
    const std::size_t end = words.find_first_of(kSeparators, start);
    if (wildcardMatch(words.substr(start, end - start), type)) return true;
    start = end == std::string_view::npos ? end : words.find_first_not_of(kSeparators, end);
  }
  return false;
}

}  // namespace merl::request
