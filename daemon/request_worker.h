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

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "daemon/alias_threads.h"
#include "runtime/datastream/hostserver/parameter_descriptor_list.h"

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

// The parameters of one KTXDSPCH call for L bytes of request data (numbers big-endian, texts in
// the host's CCSID, blank-padded):
//   1 data (L)   2 L (4)   3 "*CURLIB" (10)   4 program name (10)   5 ADECB u32 at 480 (4)
//   6 option (10)   7 alias (9)   8 28,672 (4)   9 reply area (28,672, output)   10 ADECB u32 at
//   496 (4)
// all input and output but the reply area; 8 and 10 stay zero, as does the reply area, unless
// the request is a reply-block one. The list: u16 total (L + 28,727), u16 count (10), then
// offset, length and kind of each, in the workstation's order, with room for 25 descriptors.
inline constexpr std::size_t kDispatcherReplyArea = 0x7000;
inline constexpr std::size_t kDispatcherFixedBytes = 28727;
inline constexpr std::size_t kDispatcherParameters = 10;
inline constexpr std::size_t kDispatcherListRoom = 25;

struct DispatcherCall {
  std::vector<std::uint8_t> area;
  std::array<U2, ParameterDescriptorList::wordCount(kDispatcherListRoom)> list{};
  // The reply area after the call (where the returned list puts it); empty when the host's list
  // does not hold a whole one.
  std::span<const std::uint8_t> replyArea() const;
};

// nullopt when the data exceed daemonblocks::kMaxRequestData (the totals are 16-bit and the
// run-time library takes at most 30,000 bytes) or a text cannot be converted. Throws
// std::bad_alloc.
std::optional<DispatcherCall> buildDispatcherCall(std::span<const std::uint8_t> adecbImage,
                                                  std::span<const std::uint8_t> data,
                                                  std::string_view option, U2 hostCcsid);

}  // namespace merl::daemon
