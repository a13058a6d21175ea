#pragma once
// The words of a list separated by blanks (runs of them, and blanks before and after count as
// one separator).

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

namespace merl {

inline std::vector<std::string> blankSeparatedWords(std::string_view text) {
  std::vector<std::string> words;
  for (std::size_t at = text.find_first_not_of(' '); at != std::string_view::npos;
       at = text.find_first_not_of(' ', at)) {
    const std::size_t end = std::min(text.find(' ', at), text.size());
    words.emplace_back(text.substr(at, end - at));
    at = end;
  }
  return words;
}

}  // namespace merl
