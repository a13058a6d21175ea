#pragma once
// The reads of a member stream from the host (opcodes 1 and 12): the member's lines one per call
// (record mode), or as many lines as fill the caller's buffer, each followed by a line feed
// (stream mode, open flag 0x02).
//
// Each record of the answer is a u16 length (not looked at: the record goes by the size of the
// read) and the line's bytes in the host CCSID; FF FF and a u16 final code end the answer. The
// stream's ioBuffer (4,098 bytes, made by the open) takes each record in record mode, and keeps
// the part of a line that did not fit the caller's buffer in stream mode (bufferedBytes).

#include <cstdint>

#include "request/streams/lifecycle/open_variant.h"

struct ADECB;
struct XCB;

namespace merl::request {

// Record mode. 0 with *outLength the translated length of the next line; 388 for a line cut to
// `length` - 1 bytes; 260 (outLength 0) at the end record with code 0, else its code; 32759 when
// the answer ended without its end record; 133 for a record too short for its prefix or code;
// the channel's or transport's code; a translation failure's code. A stream that fills the
// cache writes the delivered line with its line feed through to its cache writer (707 when that
// fails, reported).
std::uint16_t readMemberRecord(const OpenVariant& variant, ADECB& adecb, char* buffer,
                               std::uint16_t length, std::uint16_t* outLength, XCB* xcb);

// Stream mode. *outLength the bytes delivered. 0 when the buffer is full or the end record with
// code 0 came; the end record's nonzero code; 1 when a read failed or brought nothing; 133 for a
// short record; a translation failure's code. Bytes of a line that did not fit are kept for the
// next call, which hands them out first (over as many calls as they need).
std::uint16_t readMemberStream(const OpenVariant& variant, ADECB& adecb, char* buffer,
                               std::uint16_t length, std::uint16_t* outLength, XCB* xcb);

}  // namespace merl::request
