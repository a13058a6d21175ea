// The file-information decoder of both variants on any answer. Input: the 32-bit selector
// (big-endian), one byte of switches (bit 0 daemon path, bit 1 part names with a control block,
// bit 2 type filter on), one byte of target room, then the answer.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "request/streams/transport/adecb.h"
#include "request/streams/transport/file_information.h"
#include "request/streams/fuzz/fuzz_setup.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  merl::request::fuzzing::setUpOnce();
  if (size < 6) return 0;
  const std::uint32_t selector = (std::uint32_t{data[0]} << 24) | (std::uint32_t{data[1]} << 16) |
                                 (std::uint32_t{data[2]} << 8) | data[3];
  const std::uint8_t switches = data[4];
  const std::size_t room = data[5];
  // The answer in a buffer of its own size, so that a read past it is caught.
  const std::vector<std::uint8_t> answer(data + 6, data + size);
  XCB xcb = merl::request::fuzzing::fuzzXcb();
  char filter[] = "C* ?X? TXT";
  ADECB adecb{};
  adecb.typeFilter = filter;
  adecb.filterOn = (switches & 4) ? 1 : 0;
  std::vector<char> target(room);
  std::uint16_t length = 0xFFFF;
  const auto decode =
      (switches & 1) ? merl::request::VDEDecodeFileInfo : merl::request::AdeDecodeFileInfo;
  const std::uint16_t rc = decode(selector, answer, target, &length, &xcb,
                                  (switches & 2) ? &adecb : nullptr, (switches & 2) != 0);
  // Every item writes a byte or more; the text and its NUL stay within the room.
  if (rc == 0 && length != 0 && std::size_t{length} + 1 > room) __builtin_trap();
  if (::strnlen(adecb.partName, sizeof adecb.partName) == sizeof adecb.partName) __builtin_trap();
  return 0;
}
