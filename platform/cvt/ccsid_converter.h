#pragma once
// The converter between a workstation code page and a host CCSID that the request library
// (CvtCreate, CvtConvert of ktxcreq.h) and the daemon's feedback connections use: the
// national-language library HLKNL, loaded by name, when it is there and can make converters for
// the pair, otherwise a pair of 256-byte fallback tables that each user passes in.
//
// Converters are never destroyed (threads may convert while the process ends). A converter does
// not change once made, so any number of threads may convert through it at once; only its record's
// last error is written by each conversion.

#include <array>
#include <cstddef>
#include <cstdint>

#include "platform/cvt/converter_record.h"

namespace merl::cvt {

using ByteTable = std::array<std::uint8_t, 256>;

// The fallback pair of a converter; the tables must live as long as the process.
struct FallbackTables {
  const ByteTable& toHost;
  const ByteTable& fromHost;
};

// The most bytes one conversion converts.
inline constexpr std::size_t kMaxConvertLength = 32768;

// A new converter. With HLKNL the workstation side is HLKNL's ANSI code page (1252 when it cannot
// tell) and the host side the code page of the CCSID (37 when HLKNL does not know it), whatever
// workstationCp says; without HLKNL, or when HLKNL cannot make both converters of the pair, the
// tables translate and the record keeps workstationCp as passed. Null with *error 3 when memory
// runs out; else *error 0 (error may be null).
CcsidConverter* createConverter(std::uint32_t workstationCp, std::uint32_t hostCcsid,
                                const FallbackTables& tables, int* error);

// Converts *length bytes from source into target, to the host (toHost non-zero) or from it. A
// length above 32,768 is cut to 32,768; 0 or less converts nothing and leaves the target as it
// was. The target has room for twice the (cut) length; source and target may be the same buffer.
// On return *length is the converted length (on failure: what the library produced, which is in
// the target). 1 success; 0 failure with the reason in lastError (2 the library failed, 3 no
// memory), or a null converter or length.
int convert(CcsidConverter* converter, const char* source, char* target, int* length, int toHost);

// Makes a converter with `create`.
using CreateFunction = CcsidConverter* (*)(std::uint32_t workstationCp, std::uint32_t hostCcsid,
                                           int* error);

// The process's converter that `create` makes for the pair: made the first time it is asked for,
// under a lock (threads asking at once get the same one), and kept for the life of the process.
// Null when it cannot be made; the next call tries again. Thread-safe.
CcsidConverter* converterFor(CreateFunction create, std::uint32_t workstationCp,
                             std::uint32_t hostCcsid);

}  // namespace merl::cvt
