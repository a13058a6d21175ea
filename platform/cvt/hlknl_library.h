#pragma once
// The national-language library HLKNL as the converters use it: loaded by name once per process
// and never unloaded, since the converters made through it live as long.

#include <cstdint>

// The library's converter and error handle, opaque to its users.
struct HlkConverter;
struct HlkErrRecord;

namespace merl::cvt {

// The six entry points the converters call, as the library exports them. The converters only
// load it by name; the library checks when it is built that its calls have these types.
struct HlknlEntryPoints {
  int (*getCodePage)(std::uint32_t* codePage, HlkErrRecord* err);
  int (*getAnsiCodePage)(std::uint32_t* codePage, HlkErrRecord* err);
  int (*ccsidToCodePage)(std::uint32_t ccsid, std::uint32_t* codePage, HlkErrRecord* err);
  int (*createConverter)(std::uint32_t sourceCodePage, std::uint32_t targetCodePage,
                         HlkConverter** converter, HlkErrRecord* err, int shiftInShiftOut,
                         std::uint32_t padLength, const unsigned char* pad);
  int (*convert)(HlkConverter* converter, std::uint32_t sourceLength, std::uint32_t targetLength,
                 const unsigned char* source, unsigned char* target, std::uint32_t* errorCount,
                 std::uint32_t* firstErrorIndex, std::uint32_t* resultLength, HlkErrRecord* err);
  int (*deleteConverter)(HlkConverter* converter, HlkErrRecord* err);
};

// The entry points for a new converter: loads the library first unless a load was already
// attempted; null when the library is not available. Thread-safe.
const HlknlEntryPoints* hlknlForNewConverter();

// Loads the library unless it is loaded; a library that was missing before is tried again.
// Thread-safe.
void loadHlknl();

}  // namespace merl::cvt
