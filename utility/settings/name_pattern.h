#pragma once
// Matching of names against the patterns of the file-type association tables.

#include <string_view>

namespace merl::utility {

// True when the pattern matches the whole name: '*' stands for any run of characters (also an
// empty one), '?' for any one character, and every other character for itself, ASCII letters
// without regard to case. With separatorsAlike, a '/' or '\' in the pattern matches either of
// the two in the name.
bool matchesPattern(std::string_view pattern, std::string_view name, bool separatorsAlike);

}  // namespace merl::utility
