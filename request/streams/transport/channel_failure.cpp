#include "request/streams/transport/channel_failure.h"

#include "common/request_protocol.h"

namespace merl::request {

std::uint16_t channelWrite(IpcChannel* channel, std::span<const std::uint8_t> bytes, int flag) {
  int length = static_cast<int>(bytes.size());
  // The flag comes back as the reply of the last transaction: it is set anew for every write.
  const int rc = IpcWrite(channel, bytes.data(), &length, &flag);
  return rc == 0 ? std::uint16_t{kAdeOk} : channelFailureCode(rc);
}

std::uint16_t channelFailureCode(int ipcError) {
  switch (ipcError) {
    case kIpcNoMemory:
      return kAdeNoMemory;
    case kIpcBadArgument:
      return kAdeTransportFailed;
    default:
      return kAdeConnectionLost;
  }
}

}  // namespace merl::request
