// The lists RmtList hands its caller, from any answer. Input: two bytes of the caller's buffer
// size beyond the header (big-endian), one byte choosing the list (even: the server list as
// blank-separated text, odd: the library list from a JOBI0700 receiver), then the answer.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/text/blank_words.h"
#include "platform/base/byte_order.h"
#include "outside/gwqchapi/jobi0700.h"
#include "outside/gwqchapi/list_buffer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace merl::gwqchapi;
  if (size < 3) return 0;
  const std::size_t bufferSize = kListTextOffset + ((data[0] << 8) | data[1]) % 4096;
  const bool libraries = (data[2] & 1) != 0;
  const std::span<const std::uint8_t> answer(data + 3, size - 3);
  std::vector<std::string> names;
  if (libraries) {
    for (const auto name : decodeJobi0700(answer).names)
      names.emplace_back(reinterpret_cast<const char*>(name.data()), name.size());
  } else {
    names = merl::blankSeparatedWords(
        std::string_view(reinterpret_cast<const char*>(answer.data()), answer.size()));
  }
  // The caller's buffer exactly as large as it says, so that a write past it is caught.
  std::vector<unsigned char> buffer(bufferSize);
  writeList(buffer.data(), buffer.size(), names, libraries ? 10 : 0);
  const std::uint32_t used = merl::getU32LE(buffer.data() + 4);
  const std::uint32_t written = merl::getU32LE(buffer.data() + 8);
  if (used > bufferSize - kListTextOffset || written > names.size() ||
      merl::getU32LE(buffer.data() + 12) != names.size())
    __builtin_trap();
  return 0;
}
