#include "tools/console/commands/message_lines.h"

#include <cstddef>
#include <string_view>

namespace merl::console {
namespace {

constexpr std::size_t kMessageTypeSize = 6;

}  // namespace

std::string messageLines(std::span<const char> record, bool withSeverity) {
  const std::string_view bytes(record.data(), record.size());
  const std::string_view text = bytes.substr(0, bytes.find('\0'));
  std::size_t typeAt = 0;
  for (int line = withSeverity ? 3 : 2; line > 0; --line) {
    const std::size_t end = bytes.find('\n', typeAt);
    if (end == std::string_view::npos || end >= text.size()) return std::string(text);
    typeAt = end + 1;
  }
  if (typeAt + kMessageTypeSize > bytes.size()) return std::string(text);
  const std::string_view further = bytes.substr(typeAt + kMessageTypeSize);
  return std::string(bytes.substr(0, typeAt)) + std::string(further.substr(0, further.find('\0')));
}

}  // namespace merl::console
