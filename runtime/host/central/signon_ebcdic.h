#pragma once
// The host form of the user id and password of a central-server sign-on. These two values do not
// go through the translation manager: the session converts them with the library's own fixed
// table, so that a download works even where no conversion library is installed.

#include <array>
#include <string_view>

namespace wvcc {

// The host byte for a workstation byte, from the fixed 256-entry table.
unsigned char signonEbcdicByte(unsigned char workstationByte);

// The 10-byte host form of a sign-on value: padded with blanks and cut to 10 characters,
// upper-cased (a to z only), and each byte replaced through the fixed table.
std::array<unsigned char, 10> signonEbcdicField(std::string_view value);

}  // namespace wvcc
