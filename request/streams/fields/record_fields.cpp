// In-place conversions of fixed record fields.

#include "request/streams/fields/record_fields.h"

#include <cstring>
#include <string>

#include "common/request_protocol.h"
#include "platform/base/byte_order.h"

namespace merl::request {

std::uint16_t listTextDirection(std::uint32_t openFlags) { return (openFlags & 0x40) ? 3 : 1; }

std::uint16_t fieldFromHost(const VariantPolicy& policy, std::uint8_t* field, std::size_t width,
                            XCB* xcb) {
  return translateInPlace(policy.translate, kFromHost, reinterpret_cast<char*>(field),
                          static_cast<std::int16_t>(width), xcb);
}

std::uint16_t roomFromHost(const VariantPolicy& policy, std::uint16_t direction, std::uint8_t* room,
                           std::size_t width, XCB* xcb) {
  const std::string text(reinterpret_cast<const char*>(room),
                         ::strnlen(reinterpret_cast<const char*>(room), width - 1));
  std::size_t produced = 0;
  const std::uint16_t rc = translateInto(
      policy, direction, text, {reinterpret_cast<char*>(room), width - 1}, xcb, &produced);
  room[rc == kAdeOk ? produced : text.size()] = 0;
  return rc;
}

void u16ToWorkstation(std::uint8_t* field) { putU16LE(field, getU16BE(field)); }

}  // namespace merl::request
