// The items of a message-text reply. Input: one byte of switches (bit 0 daemon path, bits 4 to 7
// the items asked for: third text, second text, first text, number), two bytes of the caller's
// capacity (big-endian, at least 1), then the reply record with its header.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "common/request_protocol.h"
#include "request/streams/fuzz/fuzz_setup.h"
#include "request/streams/admin/message_items.h"
#include "request/streams/transport/request_framing.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace merl::request;
  fuzzing::setUpOnce();
  if (size < 3) return 0;
  const bool daemon = (data[0] & 1) != 0;
  const std::uint32_t options = static_cast<std::uint32_t>(data[0] & 0xF0) << 24;
  const auto capacity = static_cast<std::uint16_t>(((data[1] << 8) | data[2]) | 1);
  const std::vector<std::uint8_t> record(data + 3, data + size);
  XCB xcb = fuzzing::fuzzXcb();
  ReplyReader reader(daemon ? kDaemonPolicy : kClassicPolicy, record, &xcb);
  reader.skip(kReplyHeaderSize);
  std::string text = "unchanged";
  const std::uint16_t rc = decodeMessageItems(reader, options, capacity, &text);
  if (rc == kAdeOk && text.size() + 1 > capacity) __builtin_trap();
  if (rc != kAdeOk && rc != kAdeBufferTooSmall && text != "unchanged") __builtin_trap();
  return 0;
}
