#pragma once
// The requester's reply block of a request whose answer comes back through the daemon (named
// from the ADECB image: "/SHAREMEM/" + alias + thread id + program name).

#include "daemon/request_blocks.h"

namespace merl::daemon {

// Ends the requester's wait for the first piece of an answer that will not come: writes one
// record of 10 bytes holding a reply header with a failure status (2) at the start of the reply
// block, its length word last, so that a reader that sees the length sees the whole record; the
// requester takes it as a failed request (133). False when the block does not exist or has no
// room for the record.
bool writeFailureRecord(const AdecbFields& adecb);

}  // namespace merl::daemon
