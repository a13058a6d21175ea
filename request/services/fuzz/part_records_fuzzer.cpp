// The decoder of project-manager part records on any record, and the split of what it decodes
// into the slots of each kind of list. Input: one byte of switches (bit 0 daemon path, bit 1 NUL
// separators), the 32-bit field mask (big-endian), the list flags' kind byte (shifted left by 8),
// one byte of room, then the record.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "request/ktxcreq.h"
#include "request/services/project/project_parts.h"
#include "request/streams/fuzz/fuzz_setup.h"
#include "request/streams/lists/part_records.h"

using namespace merl::request;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  merl::request::fuzzing::setUpOnce();
  if (size < 7) return 0;
  const std::uint8_t switches = data[0];
  const std::uint32_t mask = (std::uint32_t{data[1]} << 24) | (std::uint32_t{data[2]} << 16) |
                             (std::uint32_t{data[3]} << 8) | data[4];
  const std::uint32_t listFlags = std::uint32_t{data[5]} << 8;
  const std::uint16_t room = data[6];
  // The record and the room in buffers of their own size, so that a touch past them is caught.
  const std::vector<std::uint8_t> record(data + 7, data + size);
  std::vector<char> buffer(room);
  XCB xcb = merl::request::fuzzing::fuzzXcb();
  std::uint16_t length = 0;
  const std::uint32_t openFlags = (switches & 2) ? kPartFieldsSeparatedByNul : 0;
  const std::uint16_t rc =
      ((switches & 1) ? VDEDecodePartRecord : AdeDecodePartRecord)(
          openFlags, mask, record, buffer.data(), room, &length, &xcb);
  if (rc != 0 || !(mask & kPartRecordBits)) return 0;
  if (length == 0 || length > room || buffer[length - 1] != '\0') __builtin_trap();
  PartInfoFields fields{};
  const std::size_t consumed = splitPartFields(listFlags, mask, buffer.data(), length, &fields);
  if (consumed > length) __builtin_trap();
  for (char* field : fields.field)
    if (field != nullptr && (field < buffer.data() || field >= buffer.data() + length))
      __builtin_trap();
  return 0;
}
