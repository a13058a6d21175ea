#include "outside/gwqchapi/list_buffer.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "platform/base/byte_order.h"

namespace merl::gwqchapi {

namespace {

constexpr std::size_t kTextBytesOffset = 4;
constexpr std::size_t kNamesWrittenOffset = 8;
constexpr std::size_t kNamesOffset = 12;

}  // namespace

void writeList(unsigned char* buffer, std::size_t size, const std::vector<std::string>& names,
               std::size_t width) {
  const std::size_t room = size - kListTextOffset;
  unsigned char* text = buffer + kListTextOffset;
  std::size_t used = 0;
  std::size_t written = 0;
  for (const std::string& name : names) {
    const std::size_t gap = width == 0 && written != 0 ? 1 : 0;
    const std::size_t length = width == 0 ? name.size() : width;
    if (gap + length > room - used) break;
    if (gap != 0) text[used++] = ' ';
    std::memset(text + used, ' ', length);
    std::memcpy(text + used, name.data(), std::min(name.size(), length));
    used += length;
    ++written;
  }
  if (used < room) text[used] = '\0';
  putU32LE(buffer + kTextBytesOffset, static_cast<std::uint32_t>(used));
  putU32LE(buffer + kNamesWrittenOffset, static_cast<std::uint32_t>(written));
  putU32LE(buffer + kNamesOffset, static_cast<std::uint32_t>(names.size()));
}

}  // namespace merl::gwqchapi
