// The decoder of command message records on any record. Input: one byte choosing the variant
// (bit 0), the 32-bit open flags (big-endian), one byte of target room, then the record.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "request/streams/lists/command_records.h"
#include "request/streams/fuzz/fuzz_setup.h"

using namespace merl::request;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  merl::request::fuzzing::setUpOnce();
  if (size < 6) return 0;
  const std::uint32_t flags = (std::uint32_t{data[1]} << 24) | (std::uint32_t{data[2]} << 16) |
                              (std::uint32_t{data[3]} << 8) | data[4];
  const std::size_t room = data[5];
  const std::vector<std::uint8_t> record(data + 6, data + size);
  XCB xcb = merl::request::fuzzing::fuzzXcb();
  // The target in a buffer of its own size, so that a write past it is caught.
  std::vector<char> target(room);
  std::uint16_t outLength = 0;
  std::size_t logged = 0;
  const std::uint16_t rc =
      decodeCommandRecord((data[0] & 1) ? kDaemonPolicy : kClassicPolicy, flags, record, target,
                          &outLength, &xcb, [&](const char* text) { logged += std::strlen(text); });
  if (rc == 0 && room > 0 && std::memchr(target.data(), 0, room) == nullptr) __builtin_trap();
  if (outLength > room) __builtin_trap();
  return 0;
}
