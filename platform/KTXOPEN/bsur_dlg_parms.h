#pragma once
// The parameter record the dialog library's dialogs take from their caller: a first byte and a
// field of style bits. The editor extension sets it to {0, 0x1800} before each dialog it makes.

#include <cstdint>

#ifndef KTXOPEN_API
#define KTXOPEN_API __attribute__((visibility("default")))
#endif

namespace merl::ktxopen {

struct BsurDlgParms {
  std::uint8_t first = 0;
  std::uint32_t style = 0x1800;
};

}  // namespace merl::ktxopen
