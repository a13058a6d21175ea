// The decoder of a classic server's answer to the encoding-elements request, on any reply.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/base/byte_order.h"
#include "request/services/signon/ccsid_wrappers.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The reply in a buffer of its own size, so that a read past it is caught.
  const std::vector<std::uint8_t> reply(data, data + size);
  std::vector<std::uint8_t> record(merl::request::kEncodingElementsRecord);
  const std::uint16_t rc = merl::request::decodeElementsReply(
      reply, std::span<std::uint8_t, merl::request::kEncodingElementsRecord>(record));
  if (rc != 0 && rc != 133) std::abort();
  if (rc == 0 && merl::getU32LE(record.data()) > 32) std::abort();
  return 0;
}
