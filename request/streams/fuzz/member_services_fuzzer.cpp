// The decoders of the member services' answers and of the file information block over any
// bytes. Input: one byte, the number of names (0 to 255), then the reply record; the file
// information block reads the same bytes under a mask made of their first four.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "request/streams/fields/file_information_block.h"
#include "request/streams/members/member_dates.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace merl::request;
  if (size < 1) return 0;
  const std::size_t count = data[0];
  // Exactly the bytes received: the sanitizer sees any read past them.
  const std::vector<std::uint8_t> reply(data + 1, data + size);
  std::vector<AdeDateTimeEntry> entries(count);
  std::vector<std::uint16_t> codes(count);
  const std::uint16_t entriesRc = decodeDateEntries(reply, count, entries.data());
  const std::uint16_t codesRc = decodeDateCodes(reply, count, codes.data());
  if ((entriesRc != 0 && entriesRc != 133) || (codesRc != 0 && codesRc != 133)) __builtin_trap();
  // Each name's answer takes at least its code.
  if (codesRc == 0 && count > 0 && reply.size() < 14 + 2 * count) __builtin_trap();

  std::uint32_t mask = 0;
  if (reply.size() >= 4) std::memcpy(&mask, reply.data(), 4);
  const std::vector<char> stream(reply.begin(), reply.end());
  FIB fib{};
  if (const auto consumed = readFib(mask, stream.data(), stream.size(), fib);
      consumed && *consumed > stream.size())
    __builtin_trap();
  return 0;
}
