#pragma once
// Words of a line of a small configuration file: words are separated by blanks, tabs or a
// carriage return (files may have "\r\n" line ends), and '#' starts a comment that runs to the
// end of the line, also directly behind a word.

#include <string>
#include <vector>

namespace merl {

// The line's words before any comment; empty for blank and comment lines.
inline std::vector<std::string> configLineWords(const std::string& line) {
  constexpr const char* kWhiteSpace = " \t\r";
  const std::string text = line.substr(0, line.find('#'));
  std::vector<std::string> words;
  for (auto start = text.find_first_not_of(kWhiteSpace); start != std::string::npos;) {
    const auto end = text.find_first_of(kWhiteSpace, start);
    words.push_back(text.substr(start, end == std::string::npos ? end : end - start));
    start = end == std::string::npos ? end : text.find_first_not_of(kWhiteSpace, end);
  }
  return words;
}

}  // namespace merl
