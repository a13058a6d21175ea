// The current library read out of a USRI0300 receiver, on any receiver contents.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "request/services/signon/signon.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The receiver in a buffer of its own size, so that a read past it is caught.
  const std::vector<unsigned char> receiver(data, data + size);
  const std::string library = merl::request::currentLibraryOf(receiver);
  if (!library.empty() && library.size() != 10) std::abort();
  return 0;
}
