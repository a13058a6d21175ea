// Message records of a command stream as a read delivers them from the host: any bytes, with and
// without the severity line, through the lines EXEC prints.

#include <cstddef>
#include <cstdint>
#include <span>

#include "tools/console/commands/message_lines.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::span<const char> record(reinterpret_cast<const char*>(data) + 1, size - 1);
  (void)merl::console::messageLines(record, (data[0] & 1) != 0);
  return 0;
}
