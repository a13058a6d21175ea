// Feeds arbitrary records to the decoders of the window-message socket: a record is refused or
// decoded, and a decoded record encodes back to the same bytes.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>

#include "platform/window_message/window_message_wire.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::span<const std::byte> record(reinterpret_cast<const std::byte*>(data), size);
  if (auto request = merl::window_wire::decodeRequest(record)) {
    auto again = merl::window_wire::encodeRequest(*request);
    if (size != again.size() || std::memcmp(again.data(), data, size) != 0) std::abort();
  }
  if (auto reply = merl::window_wire::decodeReply(record)) {
    auto again = merl::window_wire::encodeReply(*reply);
    if (size != again.size() || std::memcmp(again.data(), data, size) != 0) std::abort();
  }
  return 0;
}
