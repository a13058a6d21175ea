// WhichServer: whether a server is one of the configured TCP/IP or APPC servers.

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/byte_order.h"
#include "outside/gwqchapi/gwqchapi.h"
#include "request/ktxcreq.h"

namespace {

// The list buffer: its size in its first 4 bytes on entry; the host-API library puts the length
// of the text at 4 and the text at 32.
constexpr std::size_t kListBufferSize = 2000;
constexpr std::size_t kTextLengthOffset = 4;
constexpr std::size_t kTextOffset = 32;

// Whether `name` is one of the blank-separated words of the configured servers of `kind`.
bool listed(std::vector<unsigned char>& buffer, const char* kind, std::string_view name) {
  std::fill(buffer.begin(), buffer.end(), 0);
  merl::putU32LE(buffer.data(), kListBufferSize);
  RmtList("*ALL", nullptr, "*SERVER   ", kind, nullptr, buffer.data(), nullptr, nullptr, nullptr,
          nullptr, nullptr, nullptr, nullptr, nullptr);
  // Only the text the library says it wrote, and never past the buffer.
  const char* text = reinterpret_cast<const char*>(buffer.data() + kTextOffset);
  const std::size_t length =
      ::strnlen(text, std::min<std::size_t>(kListBufferSize - kTextOffset,
                                            merl::getU32LE(buffer.data() + kTextLengthOffset)));
  std::string_view list(text, length);
  while (!list.empty()) {
    const std::size_t end = std::min(list.find(' '), list.size());
    if (list.substr(0, end) == name) return true;
    list.remove_prefix(std::min(end + 1, list.size()));
  }
  return false;
}

}  // namespace

std::string WhichServer(const std::string& name) {
  const std::string_view server = std::string_view(name).substr(0, name.find('/'));
  std::vector<unsigned char> buffer(kListBufferSize);
  if (listed(buffer, "*TCP", server)) return "*TCP";
  if (listed(buffer, "*SNA", server)) return "*SNA";
  return "*MERL";
}
