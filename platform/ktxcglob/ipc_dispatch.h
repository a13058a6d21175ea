#pragma once
// The server end's answer to one request: which requests go to the handler, and how the
// handler's answer becomes the reply. Lengths read from the shared memory are checked here, so
// the handler never sees more than the data area.

#include "platform/ktxcglob/ipc_control_block.h"

namespace merl::ipc {

// Turns the request in `header` into its reply in place, calling `handler` with `data` where the
// request asks for it. True when the serve loop ends after this transaction (the reply is
// Shutdown).
bool dispatchRequest(IpcHeader& header, unsigned char* data, IpcChannel* channel,
                     IpcRequestHandler handler);

}  // namespace merl::ipc
