#include "tools/console/commands/stream_records.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <vector>

namespace merl::console {

std::uint16_t readRecords(ADECB* stream, const std::function<void(std::span<const char>)>& use) {
  std::vector<char> buffer(kRecordRoom);
  for (;;) {
    std::fill(buffer.begin(), buffer.end(), '\0');
    std::uint16_t length = 0;
    const std::uint16_t rc = VDERead(stream, buffer.data(), kRecordRoom, &length);
    if (rc != 0) return rc;
    use(buffer);
  }
}

std::uint16_t printRecords(ConsoleState& state, ADECB* stream) {
  return readRecords(stream, [&](std::span<const char> record) {
    printLine(state, std::string_view(record.data(), strnlen(record.data(), record.size())));
  });
}

}  // namespace merl::console
