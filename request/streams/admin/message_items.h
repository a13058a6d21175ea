#pragma once
// The items of a host message's text reply (AdeMsgText, VDEMsgText).

#include <cstdint>
#include <string>

#include "request/streams/transport/request_framing.h"

namespace merl::request {

// The result text of the reply's items, read from `r` past the reply header: the items that
// `options` selects (first text, number, second and third text), one a line. 0; 133 for an item
// the reply does not hold; 130 for a text longer than `capacity` with its NUL; a translation's
// code. *text is changed only on 0 and 130.
std::uint16_t decodeMessageItems(ReplyReader& r, std::uint32_t options, std::uint16_t capacity,
                                 std::string* text);

}  // namespace merl::request
