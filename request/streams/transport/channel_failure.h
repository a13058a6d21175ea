#pragma once
// The classic variant's channel seen by the request functions: a write of request bytes, and the
// return code of a failed channel operation.

#include <cstdint>
#include <span>

#include "platform/ktxcglob/ipc_channel.h"

namespace merl::request {

// The return code of a failed channel operation (IpcError): 13 for no memory, 133 for a bad
// argument, else 32756, the server end has gone. The channel's own codes are not passed on, as
// they read as other failures (8 would say a CCSID is not supported).
std::uint16_t channelFailureCode(int ipcError);

// Adds bytes to the request on the channel; `flag` 1 more follows, 2 it ends. 0 or the
// channelFailureCode of IpcWrite's failure.
std::uint16_t channelWrite(IpcChannel* channel, std::span<const std::uint8_t> bytes, int flag);

}  // namespace merl::request
