#include "tools/console/commands/stream_records.h"

#include <algorithm>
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

}  // namespace merl::console
