#pragma once
// The daemon's code-page converter for the feedback records of host jobs: the national-language
// library HLKNL loaded by name, or the daemon's fallback pair of tables (host_text_tables.h).
// Named apart from the request library's C functions of the same names, which the daemon links.

#include <cstdint>

#include "platform/cvt/converter_record.h"

namespace merl::daemon {

// A new converter, never deleted. With HLKNL the PC side is HLKNL's ANSI code page (1252 when
// it cannot tell), the host side the code page of hostCcsid (37 when it does not know it); with
// the tables the record keeps pcCodePage as passed. Null with *rc 3 when memory runs out; else
// *rc 0 (rc may be null).
CcsidConverter* CvtCreate(std::int32_t pcCodePage, std::int32_t hostCcsid, std::int32_t* rc);

// Converts *length bytes from source into target: PC to host when toHost is non-zero, else host
// to PC. A length above 32,768 is cut (and reported back); 0 or less converts nothing. The target
// must hold twice the (cut) length; source and target may be the same buffer. On return *length
// is the number of target bytes. 1 success; 0 failure (the reason in the record's lastError: 2
// the library failed, 3 no memory), or a null converter.
int CvtConvert(CcsidConverter* converter, const unsigned char* source, unsigned char* target,
               std::int32_t* length, int toHost);

// The converter for feedback of a host job of this CCSID, made with CvtCreate (the CCSID as both
// arguments) the first time it is asked for, under a lock, and then kept: each host CCSID has
// its own. Null when it cannot be made. Thread-safe.
CcsidConverter* feedbackConverter(std::int32_t hostCcsid);

}  // namespace merl::daemon
