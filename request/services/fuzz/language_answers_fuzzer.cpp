// The decoders of the language services' answers on any bytes. Input: one byte of switches (bit
// 0 the daemon path's variant, bit 1 the long edit word and the older object check, bit 2 the RSST
// message text of code 481), two bytes of the RSST limit, then the reply record. Each record is
// exactly as large as the caller's: the sanitizer sees any write past it.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "request/services/language/language_answers.h"
#include "request/streams/fuzz/fuzz_setup.h"

using namespace merl::request;

namespace {

// A record of `size` bytes of a marker, for a decoder that fills `T`.
template <typename T>
T* record(std::vector<std::uint8_t>& room, std::size_t size) {
  room.assign(size, 0xA5);
  return reinterpret_cast<T*>(room.data());
}

bool untouched(const std::vector<std::uint8_t>& room) {
  for (std::uint8_t b : room)
    if (b != 0xA5) return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  merl::request::fuzzing::setUpOnce();
  if (size < 3) return 0;
  const VariantPolicy& policy = (data[0] & 1) ? kDaemonPolicy : kClassicPolicy;
  const bool second = (data[0] & 2) != 0;
  const std::uint16_t rsstCode = (data[0] & 4) ? kRsstNoFile : 0;
  const std::uint32_t limit = static_cast<std::uint32_t>(data[1]) << 8 | data[2];
  // Exactly the bytes received: the sanitizer sees any read past them.
  const std::vector<std::uint8_t> reply(data + 3, data + size);
  XCB xcb = merl::request::fuzzing::fuzzXcb();
  std::vector<std::uint8_t> room;

  if (decodeMemberInfo(policy, reply, &xcb, record<MemberInfo>(room, kMemberInfoSize)) ==
          kAdeTransportFailed &&
      !untouched(room))
    __builtin_trap();
  const std::size_t edout = second ? kLongEdoutSize : kShortEdoutSize;
  if (decodeEditWord(policy, reply, &xcb, second, record<EDOUT>(room, edout)) ==
          kAdeTransportFailed &&
      !untouched(room))
    __builtin_trap();
  if (decodeCheckObject(policy, reply, &xcb, second, record<CHKOUT>(room, kChkoutSize)) ==
          kAdeTransportFailed &&
      !untouched(room))
    __builtin_trap();
  decodeDeviceFileInfo(policy, reply, record<DFIOUT>(room, sizeof(DFIOUT)));
  // RSST decodes field by field as far as its limit reaches; no text passes RecData (the
  // sanitizer sees that).
  decodeRsst(policy, reply, &xcb, rsstCode, limit, record<RecData>(room, kRecDataSize));
  return 0;
}
