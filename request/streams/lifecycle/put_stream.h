#pragma once
// What the open, the writes and the closes of put streams share (AdeBlockOpenPut, AdeWrite,
// VDEWrite and AdeClosePut are declared in request/ktxcreq.h).
//
// A put stream writes a member record by record: in record mode each write is one record, in
// text-stream mode (open option 0x02) the data is a byte stream in which CR LF ends a line and
// each line becomes one record; the start of a line that has no CR LF yet waits in the stream's
// ioBuffer (bufferedBytes). The host takes the records until the end record FF FF, which the
// close sends; only then does the member change. A stream belongs to one thread.

#include <cstddef>
#include <cstdint>

#include "request/ktxcreq.h"

struct ADECB;

namespace merl::request {

// The longest record, and the longest line of text-stream mode.
inline constexpr std::size_t kPutRecordMax = 4096;
// The daemon variant's program name of the writes and of the end of a put.
inline constexpr char kWriteProgram[] = "VDEWRITE  ";

// One write of AdeWrite or VDEWrite, on the variant the stream was opened on (a stream that a
// daemon-path open made carries its program name). *written (may be null) receives `length` once
// the stream is a writable one.
std::uint16_t writeStream(ADECB* adecb, const void* data, std::uint16_t length,
                          std::uint16_t* written);

// Whether the stream was opened on the daemon variant.
bool onDaemonVariant(const ADECB& adecb);

// Daemon variant: the writes of a stream, and the end of its put, go to the host program
// "VDEWRITE  ", which leaves its answer in a user space of that name. The reply space of the
// open, when it left one, is deleted with it at the teardown.
void becomeWriteRequest(ADECB& adecb);

// Ends the put of a host put stream, on the variant it was opened on, without freeing it: the
// waiting line completed and sent, the end record sent, the host's final reply read and its
// stamp copied into `stamp` (may be null; 389 and nothing copied when the reply does not hold a
// whole stamp). The final reply's code, or the code of the step that failed.
std::uint16_t finishPut(ADECB& adecb, MemberStamp* stamp);

// Daemon variant: waits until the daemon has carried out what the stream handed it, so that the
// reply read next is the answer to its last write. 0; 133 when the daemon did not finish within
// its bound; 32756 when it ended before it did (logged).
std::uint16_t awaitDaemonWork(const ADECB& adecb);

}  // namespace merl::request
