#pragma once
// Closing streams (the exported AdeClose, VDEClose and AdeFreeADECB are declared in
// request/ktxcreq.h) and the library-internal end of a put stream.

#include <cstdint>

struct ADECB;

namespace merl::request {

// Ends a put stream until the writing of streams supplies its own: sends the end record
// (FF FF), reads the host's final reply, copies its stamp into `stamp` (16 bytes, may be null),
// frees the stream. A workstation-local put stream is closed by the local server. 0 for a null
// stream; 129 for a stream that is not a put stream (not freed); else the final reply's code.
std::uint16_t endPutStream(ADECB* adecb, void* stamp);

}  // namespace merl::request
