#pragma once
// The code pages the conversion libraries know, and the CCSIDs that name them.

#include <cstdint>
#include <optional>
#include <span>

namespace merl::codepage {

struct CodePage {
  std::uint32_t number;
  const char* iconvName;  // the name glibc's iconv knows it by
  bool singleByte;        // one byte per character in every state
  bool shifted;           // a mixed host page: shift-out 0x0E and shift-in 0x0F open and
                          // close its double-byte runs
};

// Every known code page, sorted by number.
std::span<const CodePage> codePages();

// The code page of `number`, or null when it is unknown.
const CodePage* findCodePage(std::uint32_t number);

// The code page that a CCSID stands for: the CCSID's own number for every known code page, and
// the code page of the few CCSIDs that differ from theirs. Nothing for an unknown CCSID.
std::optional<std::uint32_t> ccsidCodePage(std::uint32_t ccsid);

}  // namespace merl::codepage
