// The calls with which a workstation process uses the client end of a channel.

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/ktxcglob/ipc_control_block.h"

namespace {

using namespace merl::ipc;
using namespace std::chrono_literals;

// The longest IpcServerBusy holds the probed lock up.
constexpr auto kBusyProbe = 100ms;

bool isClient(const IpcChannel* channel) {
  return channel != nullptr && channel->head.mode == kIpcClient;
}

// The replies IpcWrite and IpcRead take as an answer.
bool acceptedReply(std::uint32_t reply) {
  return reply == kIpcReplyError || reply == kIpcReplyShutdown || reply == kIpcReplyMore ||
         reply == kIpcReplyDone;
}

// One Write or Write-Done transaction of the first `size` bytes of the write buffer; an accepted
// reply goes to *flag.
int sendBlock(IpcChannel& channel, std::uint32_t request, std::size_t size, int* flag) {
  channel.header = {request, 0, static_cast<std::uint32_t>(size), 0, 0};
  int rc = IpcTransact(&channel, channel.writeBuffer, 0);
  if (rc != kIpcOk) return rc;
  if (!acceptedReply(channel.header.reply)) return kIpcUnexpectedReply;
  *flag = static_cast<int>(channel.header.reply);
  return kIpcOk;
}

// Drops the first `size` bytes of the write buffer.
void consume(IpcChannel& channel, std::size_t size) {
  std::memmove(channel.writeBuffer, channel.writeBuffer + size, channel.pending - size);
  channel.pending -= size;
}

int writeRecord(IpcChannel& channel, const void* data, int length, int* flag) {
  const bool last = *flag == 2 || *flag == 5;
  // After a failed call more than a block may still wait: never write past the buffer.
  if (channel.pending + static_cast<std::size_t>(length) > sizeof channel.writeBuffer)
    return kIpcBadArgument;
  std::memcpy(channel.writeBuffer + channel.pending, data, static_cast<std::size_t>(length));
  channel.pending += static_cast<std::size_t>(length);
  // Whole blocks while more than one waits: at most one block's worth stays between calls.
  while (channel.pending > kBlockSize) {
    int rc = sendBlock(channel, kIpcRequestWrite, kBlockSize, flag);
    if (rc != kIpcOk) return rc;
    consume(channel, kBlockSize);
    // The server end has left its loop: nothing more reaches it.
    if (*flag == static_cast<int>(kIpcReplyShutdown)) {
      channel.pending = 0;
      return kIpcOk;
    }
  }
  if (last) {
    int rc = sendBlock(channel, kIpcRequestWriteDone, channel.pending, flag);
    if (rc != kIpcOk) return rc;
    channel.pending = 0;
  }
  return kIpcOk;
}

}  // namespace

int IpcWrite(IpcChannel* channel, const void* data, int* length, int* flag) {
  if (!isClient(channel) || data == nullptr || length == nullptr || flag == nullptr) {
    if (length != nullptr) *length = 0;
    return kIpcBadArgument;
  }
  int rc = kIpcBadArgument;
  if ((*flag == 1 || *flag == 2 || *flag == 4 || *flag == 5) && *length >= 0 &&
      *length <= kIpcDataSize)
    rc = writeRecord(*channel, data, *length, flag);
  if (rc != kIpcOk) *length = 0;
  return rc;
}

int IpcRead(IpcChannel* channel, void* buffer, int* length, int* reply) {
  if (!isClient(channel) || buffer == nullptr || length == nullptr || reply == nullptr ||
      *length < 0 || *length > kIpcDataSize)
    return kIpcBadArgument;
  const auto room = static_cast<std::uint32_t>(*length);
  channel->header = {kIpcRequestRead, 0, 0, room, 0};
  int rc = IpcTransact(channel, static_cast<unsigned char*>(buffer), room);
  if (rc != kIpcOk) return rc;
  *length = static_cast<int>(std::min(channel->header.receiveLength, room));
  if (acceptedReply(channel->header.reply)) {
    *reply = static_cast<int>(channel->header.reply);
    return kIpcOk;
  }
  *reply = static_cast<int>(kIpcReplyNone);
  return kIpcUnexpectedReply;
}

int IpcShutdown(IpcChannel* channel) {
  if (!isClient(channel)) return kIpcBadArgument;
  channel->header = {kIpcRequestShutdown, 0, 0, 0, 0};
  int rc = IpcTransact(channel, nullptr, 0);
  if (rc != kIpcOk) return rc;
  return channel->header.reply == kIpcReplyShutdown ? kIpcOk : kIpcUnexpectedReply;
}

int IpcServerBusy(const char* name, int* busy) {
  if (busy == nullptr) return kIpcBadArgument;
  *busy = 0;
  if (!validChannelName(name)) return kIpcBadArgument;
  std::error_code ec;
  auto lock = merl::named::NamedMutex::open(std::string(name) + ".sl", ec);
  if (ec) return kIpcNoServer;
  merl::named::WaitResult result = lock.wait(kBusyProbe);
  if (result != merl::named::WaitResult::kSignaled) *busy = 1;
  if (result == merl::named::WaitResult::kSignaled || result == merl::named::WaitResult::kAbandoned)
    lock.release();
  return kIpcOk;
}
