// Feeds arbitrary records to a signed-on remote-operation partner session, as the APPC port
// would: whatever arrives, the session must answer it or refuse it as malformed, and never read
// outside the record.
//
// Input: one byte of mode, then the record. Mode bit 0 set: the rest is sent as the whole raw
// record. Clear: the harness writes consistent envelope, outer and inner headers and the fixed
// start of a request (13 and the empty 0x4002 item) around the rest (function, item count and
// items), so that the fuzzer spends its time inside the requests.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "hostsim/base/record_reader.h"
#include "hostsim/fuzz/fuzz_host.h"
#include "hostsim/network/roc_partner.h"
#include "platform/base/byte_order.h"

namespace {

using namespace merl::hostsim;

std::vector<std::uint8_t> wrapped(const std::uint8_t* body, std::size_t length) {
  std::vector<std::uint8_t> r = {0, 0, 0, 1, 0, 0, 0,  2,    0, 7, 0,
                                 0, 0, 4, 0, 7, 0, 13, 0x40, 2, 0, 0};
  r.insert(r.end(), body, body + length);
  merl::putU16BE(r.data(), static_cast<std::uint16_t>(r.size()));
  merl::putU16BE(r.data() + 4, static_cast<std::uint16_t>(r.size() - 4));
  merl::putU16BE(r.data() + 10, static_cast<std::uint16_t>(r.size() - 10));
  return r;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static FuzzHost host;
  if (size < 1 || size > 60000) return 0;
  RocPartnerSession session(host.services, 1, "FUZZ", "FUZZ");
  std::vector<std::uint8_t> record = (data[0] & 1) != 0
                                         ? std::vector<std::uint8_t>(data + 1, data + size)
                                         : wrapped(data + 1, size - 1);
  try {
    session.onRecord(record);
  } catch (const MalformedRecord&) {
  }
  return 0;
}
