#pragma once
// The upload worker of a daemon-served alias: writes one upload piece that a requester handed to
// the daemon's window (message 5015) on the alias's thread object, into the host user space in
// the job's current library named after the request's program: piece n (counting from 0) at
// positions n × 0x7000 + 1 to (n + 1) × 0x7000, the space then (n + 1) × 0x7000 + 1 bytes long.
// Piece 0 creates (replaces) the space.
//
// A piece that is not written (alias gone, protocol refused, create, extend or write error)
// marks the requester's upload failed (upload_failures.h): the request that would use it reaches
// no host program and the requester reads 133. One whose host call could not reach the host
// marks the requester in the alias's XCB instead (failedRequester), which it finds once the
// piece's work has ended and then ends its upload, and keeps the connection's failure as the
// alias's reason.

#include <cstdint>
#include <functional>
#include <memory>

#include "daemon/aliases/alias_threads.h"
#include "daemon/window/thread_block_views.h"

// What the window thread hands an upload worker: the daemon's own view of the requester's put
// block (not copied; thread_block_views.h) with pointers into it, the requester's thread id and
// the busy marker. The worker lets go of the view and then frees the marker; what it has not let
// go of by the end of its run goes when the object does, in that order.
class SendPutRequestFn {
 public:
  SendPutRequestFn(const std::uint8_t* adecb, const std::uint8_t* data,
                   std::shared_ptr<const merl::daemon::ThreadBlockView> block,
                   merl::daemon::DaemonBusyMarker busyMarker, std::uint64_t requesterThreadId)
      : adecb(adecb),
        data(data),
        requesterThreadId(requesterThreadId),
        busyMarker(std::move(busyMarker)),
        block(std::move(block)) {}

  // sendPutRequestThreadFn: writes the piece on the worker's thread.
  void run();

  const std::uint8_t* const adecb;  // the ADECB image at the start of the put block
  const std::uint8_t* const data;   // the 0x7000-byte upload piece that follows it
  const std::uint64_t requesterThreadId;
  // Declared before the view so that it goes last: its end tells the requester the worker is done.
  merl::daemon::DaemonBusyMarker busyMarker;
  std::shared_ptr<const merl::daemon::ThreadBlockView> block;
};

namespace merl::daemon {

// Makes `body` run in place of the worker's own; null restores it. Set before the daemon's
// window handles messages.
void setUploadWorkerBody(std::function<void(SendPutRequestFn&)> body);

}  // namespace merl::daemon
