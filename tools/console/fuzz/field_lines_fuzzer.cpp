// Field records as a read delivers them from the host: any bytes, one record after another
// (records separated by 0xFF 0xFF in the input), through the parse and the line building under
// every combination of the TYPE, LENGTH and DESC flags.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "tools/console/commands/field_lines.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint32_t flags = (data[0] & 1 ? 0x08000000u : 0) | (data[0] & 2 ? 0x20000000u : 0) |
                              (data[0] & 4 ? 0x02000000u : 0);
  const std::string input(reinterpret_cast<const char*>(data) + 1, size - 1);
  merl::console::FieldLines lines(flags);
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = input.find("\xFF\xFF", start);
    const std::string record = input.substr(start, end - start);
    for (const std::string& line : lines.add(merl::console::parseFieldRecord(record))) (void)line;
    if (end == std::string::npos) break;
    start = end + 2;
  }
  (void)lines.finish();
  return 0;
}
