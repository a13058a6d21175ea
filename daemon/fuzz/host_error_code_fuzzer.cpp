// The host's error structure as the user-space program leaves it, turned into the workstation's.
// The first byte picks the host CCSID; the rest fills the structure (zeros after a short input).

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "daemon/aliases/host_change_user_space.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  constexpr std::uint16_t kCcsids[] = {37, 273, 500, 1399, 5035, 65535};
  if (size < 1) return 0;
  std::array<unsigned char, GWQCHAPI_ERROR_CODE_SIZE> error{};
  std::memcpy(error.data(), data + 1, std::min(size - 1, error.size()));
  errorCodeFromHost(error, kCcsids[data[0] % std::size(kCcsids)]);
  return 0;
}
