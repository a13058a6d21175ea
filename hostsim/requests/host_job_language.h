#pragma once
// The host server job's language services (class 0x80), answered by the STRMERL job and by the
// product's request programs behind KTXDSPCH alike. Numbers big-endian, texts in the job's CCSID;
// every answer starts at byte 10 of its reply record:
//
//   {0x80,5} member information: LL name LIB/FILE(MEMBER). 132 bytes: the member's name at 0
//            (11, NUL-padded), its text at 11 (NUL-terminated, at most 50 characters), its
//            source type at 62 (56, NUL-padded), u32 record count at 120, u16 record length at
//            128; zeros elsewhere. No library, file, member: 287, 291, 295.
//   {0x80,2} edit word: u16, u16, u16, the 259-byte edit word, one byte. The short answer (258
//            bytes): u16 length and the edit word without its trailing blanks and NULs (at most
//            256 bytes, zeros after). An edit word that begins with '3' gets the long answer
//            (1,106 bytes): u16 count, the edit word in 43 blank-padded bytes, then per word of
//            the edit word after its '3' (at most 5) the word in 212 blank-padded bytes.
//   {0x80,4} object check: LL name LIB/FILE(MEMBER) (library "*ALLLIBL" or none: the job's
//            library list; member "*": the file), four u16. 184 bytes: u32 with bit 30 (the
//            source file has sequence numbers), the names library, file, member and the
//            member's type (11 bytes each, NUL-padded), the member's text (or the file's) in 132
//            blank-padded bytes, u16 0, u16 0x0800. No library, file, member: 288, 291, 295.
//            Kind 2 with access 12 (to change the member) answers 298 with these bytes while
//            another job holds the member locked.
//            A job of an older release (LanguageSettings) answers 52 bytes: the u32, the names,
//            the two u16.
//   {0x80,8} device file information: two NUL-terminated 11-byte names, library (empty or
//            "*LIBL": the job's library list) and file. 8 bytes: u16 buffer size, two zero
//            bytes, u32 lowest response indicator. The device files are the lines
//            "LIBRARY NAME BUFFERSIZE LOWESTINDICATOR" of DIR/devicefiles, read at each request.
//            Not found: 291.
//   {0x80,7} CCSID check: u16 CCSID. 0 when the host converts it, else 8; no answer bytes.
//   {0x80,10} RSST: u32, u16 38 and 38 bytes naming the database file (its name in the first
//            10, its library in the next 10; none: the job's library list). Four u32 (record
//            length, field count 1, key length, record count), then the format name (the file's
//            name) as LL text. No such file: 481 and an LL message text.

#include <cstdint>
#include <vector>

#include "hostsim/requests/host_job_answers.h"
#include "hostsim/requests/language_settings.h"

namespace merl::hostsim {

// Whether the class-0x80 function is one of those above.
bool isLanguageService(std::uint16_t function);

// The answer of one of them, from the parameters on. Throws MalformedRecord for a request that
// cannot be parsed.
std::vector<AnswerRecord> answerLanguageService(const JobRequest& request, RecordReader& r);

// Turns a class-0x80 answer into what the settings make of it: the older object check, then
// what a fault rule for its function says (a return code, a length or count, the record cut).
void adjustLanguageAnswer(const JobRequest& request, const LanguageSettings& settings,
                          JobAnswer& records);

}  // namespace merl::hostsim
