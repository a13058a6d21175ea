// The library list read out of a JOBI0700 receiver that the host filled.

#include <cstddef>
#include <cstdint>
#include <span>

#include "outside/gwqchapi/jobi0700.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> info(data, size);
  const merl::gwqchapi::Jobi0700List list = merl::gwqchapi::decodeJobi0700(info);
  for (const auto name : list.names) {
    // Every name lies inside the receiver.
    if (name.data() < info.data() || name.data() + name.size() > info.data() + info.size())
      __builtin_trap();
  }
  return 0;
}
