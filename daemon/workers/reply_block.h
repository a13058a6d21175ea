#pragma once
// The requester's reply block of a request whose answer comes back through the daemon (named
// from the ADECB image: "/SHAREMEM/" + alias + thread id + program name). The requester polls
// the block's first length word from another process and takes a nonzero one for a whole piece:
// every writer here stores the rest of the piece first and that word last, after a release fence.

#include <cstdint>
#include <span>
#include <string_view>

#include "common/daemon_blocks.h"
#include "daemon/window/request_blocks.h"

namespace merl::daemon {

// Ends the requester's wait for a piece of an answer that will not come, sent with `option`. For
// the first piece: one record of 10 bytes holding a reply header at the start of the reply block,
// its length word last, so that a reader that sees the length sees the whole record: with
// `hostLost` (the host could not be reached or its call broke off) the code of a lost connection
// (32756), which the requester returns; else a failure status (2), which it takes as a failed
// request (133). For a later piece, whose records the requester hands on as they are: the length
// word kFailedPieceLength alone. False when the block does not exist or has no room for the
// record.
bool writeFailureRecord(const AdecbFields& adecb, std::string_view option, bool hostLost);

enum class ReplyCopy {
  kCopied,
  kMissing,   // the requester's block does not exist
  kTooSmall,  // it holds fewer than 0x7000 bytes
};

// Copies a host program's whole reply area into the requester's reply block, the first length
// word last. With `more` (the requester will ask for more of the same answer) the calling thread
// keeps the block mapped for it; the end of the answer, a failure record or a copy into another
// block lets it go.
ReplyCopy copyReplyPiece(const AdecbFields& adecb,
                         std::span<const std::uint8_t, daemonblocks::kReplyBlockSize> area,
                         bool more);

}  // namespace merl::daemon
