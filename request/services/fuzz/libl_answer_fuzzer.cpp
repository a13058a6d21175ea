// The library names of an answer for the job's library list, on any receiver contents.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "request/services/library_list/libl_window.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The receiver in a buffer of its own size, so that a read past it is caught.
  const std::vector<std::uint8_t> receiver(data, data + size);
  const auto names = merl::request::hostLibraryNames(receiver);
  for (const auto& name : names)
    if (name.empty() || name.size() > 10) std::abort();
  if (names.size() > (size > 32 ? (size - 32 + 9) / 10 : 0)) std::abort();
  return 0;
}
