#pragma once
// In-place conversions of the fixed fields of host records (list heads, field lists, field
// descriptions): texts from the host CCSID, numbers from big-endian. The caller has checked that
// each field lies within the record.

#include <cstddef>
#include <cstdint>

#include "request/streams/transport/request_framing.h"

struct XCB;

namespace merl::request {

// The direction of a list record's texts: 3 when the open flags have 0x40, else 1 (both host to
// workstation).
std::uint16_t listTextDirection(std::uint32_t openFlags);

// A fixed field of `width` bytes translated from the host in place; the translator's code.
std::uint16_t fieldFromHost(const VariantPolicy& policy, std::uint8_t* field, std::size_t width,
                            XCB* xcb);

// The NUL-terminated text of a room of `width` bytes translated from the host and NUL-terminated
// again within the room; its code (the text stays as it was when it fails).
std::uint16_t roomFromHost(const VariantPolicy& policy, std::uint16_t direction, std::uint8_t* room,
                           std::size_t width, XCB* xcb);

// A big-endian u16 made little-endian.
void u16ToWorkstation(std::uint8_t* field);

}  // namespace merl::request
