// rleExpand decodes records received from the host: any bytes, into a bounded target; what a
// whole decoding gives codes back to bytes that decode the same.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "request/streams/transfer/run_length.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace merl::request;
  // The first byte picks the room, as records meet targets of any size up to 4096.
  const std::size_t room = size == 0 ? 0 : (std::size_t{data[0]} * 17) % 4097;
  std::vector<std::uint8_t> target(room);
  bool whole = false;
  const std::size_t n = rleExpand({data, size}, target, &whole);
  if (n > room) std::abort();
  std::vector<std::uint8_t> coded(rleCompressedSize(n));
  coded.resize(rleCompress({target.data(), n}, coded));
  std::vector<std::uint8_t> again(n);
  if (rleExpand(coded, again, &whole) != n || !whole ||
      again != std::vector<std::uint8_t>(target.begin(), target.begin() + n))
    std::abort();
  return 0;
}
