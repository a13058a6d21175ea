#pragma once
// Upper-casing of names (host names, aliases, keywords): ASCII letters only, whatever the locale.

#include <string>

namespace merl {

inline std::string upperCased(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}

}  // namespace merl
