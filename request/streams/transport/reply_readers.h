#pragma once
// The readers of a request's answer: one answer record from the server's IPC channel (classic path)
// or from the daemon's reply (daemon path), turned into a return code by its 10-byte reply header
// (common/request_protocol.h). The caller holds the server's session
// (request/streams/transport/session.h), so requests and answers on one channel never interleave.
// Neither reader throws or retries.

#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/ktxcglob/ipc_channel.h"
#include "request/ktxcreq.h"

struct ADECB;

namespace merl::request {

// The code a reply header says: status done gives the host's 16-bit return code as it stands (0
// success); status busy gives `busyCode`; any other status, and fewer than 10 bytes, 133.
std::uint16_t replyCode(std::span<const std::uint8_t> reply, std::uint16_t busyCode);

}  // namespace merl::request

// Exported (declared in request/ktxcreq.h as well); here `received` may be left out.
//
// Reads the next answer record from the channel into `buffer` (room `capacity`, 0 to 65,536):
// channelFailureCode (channel_failure.h) when the read fails, 32756 when the server end answers
// Shutdown (its connection to the host job failed), 260 when the server has nothing more, else
// replyCode with busy 20.
// `received` (may be null) gets the bytes placed in the buffer (0 after a failed read).
extern "C" std::uint16_t AdeReceiveReply(IpcChannel* channel, void* buffer, int capacity,
                                         int* received = nullptr);

// The same for a request on the daemon path: the record comes from the stream's reply through
// the daemon transport; the transport's code when that fails (133, or what says why: 32756 the
// daemon could not get the answer from the host, 5 the sign-on was refused), 133 for a length
// outside the room, else replyCode with busy 32,753 (an empty record is too short: 133).
extern "C" std::uint16_t VDEReceiveReply(void* buffer, int capacity, ADECB* adecb,
                                         int* received = nullptr);
