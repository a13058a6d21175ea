#include "tools/console/output/message_table.h"

#include "common/return_code_messages.h"

namespace merl::console {

std::string formatPadded(unsigned value, std::size_t width, char fill) {
  std::string digits = std::to_string(value);
  if (digits.size() < width) digits.insert(0, width - digits.size(), fill);
  return digits;
}

std::string messageIdOf(std::uint16_t code) {
  return "KTX" + formatPadded(returnCodeMessageId(code), 4, '0');
}

}  // namespace merl::console
