#pragma once
// Case of names (host names, aliases, keywords): ASCII letters only, whatever the locale.

#include <string>
#include <string_view>

namespace merl {

constexpr char upperAscii(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

inline std::string upperCased(std::string text) {
  for (char& c : text) c = upperAscii(c);
  return text;
}

// Whole texts equal apart from the case of ASCII letters.
constexpr bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (upperAscii(a[i]) != upperAscii(b[i])) return false;
  return true;
}

}  // namespace merl
