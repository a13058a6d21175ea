#pragma once
// White space of the feedback path's texts: blanks, tabs, carriage returns and line feeds.

#include <string>

namespace merl::daemon {

// Removes white space from both ends of the text.
inline void stripWhiteSpace(std::string& text) {
  constexpr char kWhiteSpace[] = " \t\r\n";
  const auto first = text.find_first_not_of(kWhiteSpace);
  if (first == std::string::npos) return text.clear();
  text.erase(text.find_last_not_of(kWhiteSpace) + 1);
  text.erase(0, first);
}

}  // namespace merl::daemon
