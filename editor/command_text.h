#pragma once
// The parts of a command text that the commands take: the text after its first word (the
// command letter's word), with or without the blanks at its end; a text without the blanks, or
// without any white space, at its ends.

#include <string>
#include <string_view>

namespace merl::extension {

// The text after the first word and the blanks that follow it; blanks at the end stay.
inline std::string_view afterFirstWord(std::string_view text) {
  const std::size_t end = text.find(' ');
  if (end == std::string_view::npos) return {};
  const std::size_t start = text.find_first_not_of(' ', end);
  return start == std::string_view::npos ? std::string_view{} : text.substr(start);
}

// The text after the first word, without blanks at either end: what a command that drops its
// letter works on.
inline std::string withoutLetter(std::string_view text) {
  std::string rest(afterFirstWord(text));
  rest.erase(rest.find_last_not_of(' ') + 1);
  return rest;
}

// The text without the characters of `outer` at either end.
inline std::string withoutOuter(std::string_view text, std::string_view outer) {
  const std::size_t first = text.find_first_not_of(outer);
  if (first == std::string_view::npos) return {};
  return std::string(text.substr(first, text.find_last_not_of(outer) - first + 1));
}
// The text without the blanks at either end.
inline std::string withoutOuterBlanks(std::string_view text) { return withoutOuter(text, " "); }
// The text without blanks, tabs and line ends before and after it.
inline std::string withoutWhiteSpace(std::string_view text) {
  return withoutOuter(text, " \t\r\n\f\v");
}

}  // namespace merl::extension
