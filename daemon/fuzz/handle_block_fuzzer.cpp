// The window handles read from a daemon handle block's text.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "daemon/window/handle_block.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  for (const std::uint32_t handle : merl::daemon::handlesOf(text))
    if (handle == 0) __builtin_trap();
  return 0;
}
