#pragma once
// The request worker of a daemon-served alias: carries out one request that a requester handed
// to the daemon's window (message 5010) on the alias's thread object. It sets the alias up, puts
// the product library into the host job's library list (and the user's list once per process),
// and calls the host program "*LIBL/KTXDSPCH" once with a parameter list built from the request.
// A request whose answer comes back through the daemon (dispatcherUsesReplyArea) gets the
// program's reply area in the requester's reply block; any other answer stays in a host user
// space that the requester reads itself.
//
// The requester learns the outcome from its reply block, the alias's XCB (setupState) and the end
// of the busy state. A first send ("*YES      ") of a reply-block request that gets no answer
// (alias gone, set-up, conversion, memory or protocol failure, data over 1,273 bytes, failed
// program call) gets the failure record (reply_block.h) so that the requester does not wait.

#include <cstdint>
#include <functional>
#include <vector>

#include "daemon/aliases/alias_threads.h"

// What the window thread hands a request worker: pointers into the worker's own copy of the
// request block, the requester's thread id, the copy and the busy marker. The worker owns the
// copy and the marker; what it has not released by the end of its run goes when the object
// does, the copy before the marker.
class SendRequestFn {
 public:
  SendRequestFn(const std::uint8_t* adecb, std::uint16_t dataLength, const std::uint8_t* data,
                const char* option, std::uint32_t requesterThreadId,
                std::vector<std::uint8_t> requestCopy, merl::daemon::DaemonBusyMarker busyMarker)
      : adecb(adecb),
        dataLength(dataLength),
        data(data),
        option(option),
        requesterThreadId(requesterThreadId),
        busyMarker(std::move(busyMarker)),
        requestCopy(std::move(requestCopy)) {}

  // sendRequestThread: carries the request out on the worker's thread.
  void run();

  const std::uint8_t* const adecb;  // the ADECB image at the start of the copy
  const std::uint16_t dataLength;
  const std::uint8_t* const data;  // the request data in the copy
  const char* const option;        // the 10-character option in the copy
  const std::uint32_t requesterThreadId;
  // Declared before the copy so that it goes last: its end tells the requester the worker is done.
  merl::daemon::DaemonBusyMarker busyMarker;
  std::vector<std::uint8_t> requestCopy;
};

namespace merl::daemon {

// Makes `body` run in place of the worker's own; null restores it. Set before the daemon's
// window handles messages.
void setRequestWorkerBody(std::function<void(SendRequestFn&)> body);

}  // namespace merl::daemon
