#pragma once
// Test stand-in for the decoder of project-manager part records, to set as the stream hooks'
// decodePartRecord and vdeDecodePartRecord: the record's fields (LL strings of CCSID 37 text)
// joined by '|', with a NUL; 133 for a field that runs past the record, 130 when the text does
// not fit.

#include <cstdint>
#include <cstring>
#include <span>
#include <string>

#include "common/request_protocol.h"
#include "hostsim/host_text.h"
#include "platform/base/byte_order.h"

struct XCB;

namespace merl::request::testing {

inline std::uint16_t joinedPartFields(std::uint32_t, std::uint32_t,
                                      std::span<const std::uint8_t> record, char* buffer,
                                      std::uint16_t length, std::uint16_t* outLength, XCB*) {
  std::string joined;
  for (std::size_t at = 0; at + 2 <= record.size();) {
    const std::size_t n = getU16BE(record.data() + at);
    if (at + 2 + n > record.size()) return kAdeTransportFailed;
    joined += (at == 0 ? "" : "|") + hostsim::toUtf8(record.subspan(at + 2, n), 37);
    at += 2 + n;
  }
  if (joined.size() + 1 > length) return kAdeBufferTooSmall;
  std::memcpy(buffer, joined.c_str(), joined.size() + 1);
  *outLength = static_cast<std::uint16_t>(joined.size() + 1);
  return kAdeOk;
}

}  // namespace merl::request::testing
