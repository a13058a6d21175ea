// The decoders of read records on any record: field descriptions of both variants, field-list,
// database-file and syntax-check records. Input: one byte choosing the decoder (bits 0-1) and the
// variant (bit 2), the 32-bit open flags (big-endian), one byte of target room, then the record.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "request/streams/fuzz/fuzz_setup.h"
#include "request/streams/lists/read_records.h"

using namespace merl::request;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  merl::request::fuzzing::setUpOnce();
  if (size < 6) return 0;
  const std::uint8_t choice = data[0];
  const std::uint32_t flags = (std::uint32_t{data[1]} << 24) | (std::uint32_t{data[2]} << 16) |
                              (std::uint32_t{data[3]} << 8) | data[4];
  const std::size_t room = data[5];
  // The record in a buffer of its own size, so that a touch past it is caught.
  std::vector<std::uint8_t> record(data + 6, data + size);
  XCB xcb = merl::request::fuzzing::fuzzXcb();
  const VariantPolicy& policy = (choice & 4) ? kDaemonPolicy : kClassicPolicy;
  std::uint16_t outLength = 0;
  switch (choice & 3) {
    case 0:
      ((choice & 4) ? VDEDecodeReadRecord : AdeDecodeReadRecord)(flags, record, &xcb);
      break;
    case 1:
      if (decodeFieldListRecord(policy, flags, record, &outLength, &xcb) == 0 &&
          outLength > record.size())
        __builtin_trap();
      break;
    case 2:
      if (decodeDatabaseFileRecord(policy, flags, record, &outLength, &xcb) == 0 &&
          outLength > record.size())
        __builtin_trap();
      break;
    default: {
      std::vector<char> target(room);
      if (decodeSyntaxRecord(policy, record, target, &outLength, &xcb) == 0 &&
          (outLength >= room || target[outLength] != '\0'))
        __builtin_trap();
      break;
    }
  }
  return 0;
}
