#pragma once
// The type filter of list streams: patterns separated by blanks or commas, in which '*' matches
// any run of characters (an empty one too) and '?' any one character; every other byte matches
// itself.

#include <string_view>

namespace merl::request {

bool wildcardMatch(std::string_view pattern, std::string_view text);

// Whether `type` matches one of the patterns of `filter`; a null, blank or comma-only filter has
// none.
bool typeFilterMatches(std::string_view type, const char* filter);

}  // namespace merl::request
