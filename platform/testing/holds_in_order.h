#pragma once
// Test helper: whether a text holds given pieces (a message id, its inserts) in this order, so
// that tests check what a message carries rather than its wording.

#include <string>
#include <string_view>
#include <vector>

namespace merl::testing {

inline bool holdsInOrder(std::string_view text, const std::vector<std::string>& pieces) {
  std::size_t at = 0;
  for (const std::string& piece : pieces) {
    const std::size_t found = text.find(piece, at);
    if (found == std::string_view::npos) return false;
    at = found + piece.size();
  }
  return true;
}

}  // namespace merl::testing
