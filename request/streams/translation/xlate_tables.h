#pragma once
// The two fixed 256-byte tables that translate text when the national-language library is not
// there: host (CCSID 37 letters, digits and punctuation) to workstation and back, one look-up per
// byte.
//
// They are each other's inverse but for three bytes on each side: host 0x15 and 0x25 both come in
// as LF, 0xBA and 0xAD both as '[', 0xBB and 0xBD both as ']'; LF and workstation 0xB4 both go
// out as 0x15, '[' and 0x8D both as 0xBA, ']' and 0xD9 both as 0xBB. '^' goes out as 0x5F and
// host 0x5F comes in as '^'.

#include <array>
#include <cstdint>

namespace merl::request {

using XlateTable = std::array<std::uint8_t, 256>;

extern const XlateTable kHostToPcTable;
extern const XlateTable kPcToHostTable;

}  // namespace merl::request
