// The two reply readers.

#include "request/streams/transport/reply_readers.h"

#include "common/request_protocol.h"
#include "request/export_frame.h"
#include "request/services/daemon/daemon_path.h"
#include "request/streams/transport/channel_failure.h"
#include "request/streams/transport/request_framing.h"

namespace merl::request {

std::uint16_t replyCode(std::span<const std::uint8_t> reply, std::uint16_t busyCode) {
  // A short record holds no status and no code: whatever the rest of the buffer holds must not
  // decide.
  if (reply.size() < kReplyHeaderSize) return kAdeTransportFailed;
  switch (reply[kReplyStatusOffset]) {
    case kReplyStatusDone:
      return readU16BE(reply.data() + kReplyCodeOffset);
    case kReplyStatusBusy:
      return busyCode;
    default:
      return kAdeTransportFailed;
  }
}

namespace {

std::span<const std::uint8_t> receivedBytes(const void* buffer, int length) {
  return {static_cast<const std::uint8_t*>(buffer), static_cast<std::size_t>(length)};
}

}  // namespace

}  // namespace merl::request

using namespace merl::request;

extern "C" std::uint16_t AdeReceiveReply(IpcChannel* channel, void* buffer, int capacity,
                                         int* received) {
  return runExport("AdeReceiveReply", kExportFailed, kExportNoMemory, [&]() -> std::uint16_t {
    int length = capacity;
    int reply = 0;
    const int rc = IpcRead(channel, buffer, &length, &reply);
    // The daemon answers Shutdown when its connection to the host job failed: whatever the
    // answer held is lost, it has not ended.
    const bool lost = rc == 0 && reply == kIpcReplyShutdown;
    if (received) *received = rc == 0 && !lost ? length : 0;
    if (rc != 0) return channelFailureCode(rc);
    if (lost) return kAdeConnectionLost;
    if (length == 0) return kAdeEndOfData;
    return replyCode(receivedBytes(buffer, length), kAdeBusy);
  });
}

extern "C" std::uint16_t VDEReceiveReply(void* buffer, int capacity, ADECB* adecb, int* received) {
  return runExport("VDEReceiveReply", kExportFailed, kExportFailed, [&]() -> std::uint16_t {
    int length = capacity;
    const std::uint16_t rc = daemonPath().spaceRead(buffer, &length, adecb);
    // The transport reports its length; never trust more than the room it was given.
    const bool valid = rc == 0 && length >= 0 && length <= capacity;
    if (received) *received = valid ? length : 0;
    // The transport's own failure says why (the answer lost with the host, a refused sign-on).
    if (rc != 0) return rc;
    if (!valid) return kAdeTransportFailed;
    return replyCode(receivedBytes(buffer, length), kAdeHostBusy);
  });
}
