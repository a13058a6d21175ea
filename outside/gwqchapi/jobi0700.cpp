#include "outside/gwqchapi/jobi0700.h"

#include <algorithm>

#include "common/host_api_formats.h"
#include "platform/base/byte_order.h"
#include "outside/gwqchapi/gwqchapi.h"

namespace merl::gwqchapi {

using namespace merl::hostapi;

Jobi0700List decodeJobi0700(std::span<const std::uint8_t> info) {
  Jobi0700List list;
  if (info.size() < kJobiLibrariesOffset) {
    list.result = GWQCHAPI_INVALID;
    return list;
  }
  const std::size_t returned =
      std::min<std::size_t>(getU32BE(info.data() + kBytesReturnedOffset), info.size());
  const std::size_t available = getU32BE(info.data() + kBytesAvailableOffset);
  if (returned < kJobiLibrariesOffset) {
    list.result = GWQCHAPI_INVALID;
    return list;
  }
  std::size_t count = 0;
  for (std::size_t at : {kJobiSystemCountOffset, kJobiProductCountOffset, kJobiCurrentCountOffset,
                         kJobiUserCountOffset})
    count += getU32BE(info.data() + at);
  // The counts are the host's: never read an entry beyond what it returned.
  if (count > (returned - kJobiLibrariesOffset) / kJobiLibraryEntryLength) {
    if (available <= returned) {
      list.result = GWQCHAPI_INVALID;
    } else {
      list.needed = available;
    }
    return list;
  }
  for (std::size_t i = 0; i < count; ++i)
    list.names.push_back(info.subspan(kJobiLibrariesOffset + i * kJobiLibraryEntryLength, kNameLength));
  return list;
}

}  // namespace merl::gwqchapi
