#pragma once
// Reading the library list out of a JOBI0700 receiver as the host returned it.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace merl::gwqchapi {

struct Jobi0700List {
  int result = 0;           // 0, or GWQCHAPI_INVALID for a receiver that does not hold the list
  std::size_t needed = 0;   // nonzero: the receiver was too small, the host asks for this size
  std::vector<std::span<const std::uint8_t>> names;  // 10 bytes each, host form, in list order
};

// Never reads past the bytes the host says it returned, nor past `info`.
Jobi0700List decodeJobi0700(std::span<const std::uint8_t> info);

}  // namespace merl::gwqchapi
