// A client of the request library whose first call is a cached request: the encoding elements of
// CCSID 939 on the server its argument names, through the shadow-file cache. Prints one line: the
// result code, then the count, the value and the elements delivered.

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>

#include "request/ktxcreq.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: first_cached_request SERVER\n");
    return 2;
  }
  constexpr std::uint32_t kUseCache = 0x10;
  std::array<std::uint32_t, 32> elements{};
  std::uint32_t count = elements.size();
  std::uint32_t value = 0;
  const std::uint16_t rc =
      VDEGetESCSEPElements(argv[1], 939, 0, &count, &value, elements.data(), kUseCache);
  std::printf("%u %u %u", rc, count, value);
  for (std::uint32_t i = 0; i < std::min<std::uint32_t>(count, elements.size()); ++i)
    std::printf(" %u", elements[i]);
  std::printf("\n");
  return 0;
}
