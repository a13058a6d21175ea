#include "daemon/tcp/framing.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/uio.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <string>
#include <utility>

#include "daemon/diagnostics/ip_error.h"
#include "daemon/diagnostics/trace.h"
#include "daemon/tcp/host_table.h"
#include "platform/base/byte_order.h"
#include "platform/net/socket_io.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kBusyExtraWaits = 5;
constexpr int kRecordMessageLimit = 8;  // messages one ipGet call takes
constexpr char kReceiveTimedOut[] = "Select timed out.  No data available to receive.";
constexpr char kSendTimedOut[] = "Select timed out.  Unable to send.";

std::atomic<int> timeoutSeconds{60};
std::atomic<int> busyHostWaitBoundMs{merl::net::kDefaultWaitMs};

// ---- Wire layouts --------------------------------------------------------------------------

// A chunk header (01 FE) or an acknowledgement (FE 01): the signature, the block's total length,
// a count and the two reserved bytes.
void putChunkHeader(unsigned char* p, unsigned char first, unsigned char second,
                    std::uint16_t total, std::uint16_t count, const std::uint8_t (&reserved)[2]) {
  p[0] = first;
  p[1] = second;
  merl::putU16BE(p + 2, total);
  merl::putU16BE(p + 4, count);
  p[6] = reserved[0];
  p[7] = reserved[1];
}

void putTcpHeader(unsigned char* p, const TcpHeader& header) {
  putChunkHeader(p, 0x01, 0xFE, header.totalLength, header.chunkLength, header.reserved);
}

void putAckHeader(unsigned char* p, const TcpAckHeader& ack) {
  putChunkHeader(p, 0xFE, 0x01, ack.totalLength, ack.received, ack.reserved);
}

void putMsgHeader(unsigned char* p, const MsgHeader& header) {
  p[0] = static_cast<unsigned char>(header.type);
  p[1] = 0;
  merl::putU16BE(p + 2, header.length);
}

MsgHeader getMsgHeader(const unsigned char* p) { return {p[0], merl::getU16BE(p + 2)}; }

const char* messageTypeName(int type) {
  switch (type) {
    case kMsgPing:
      return "PING";
    case kMsgData:
      return "DATA";
    case kMsgDone:
      return "DONE";
    case kMsgConfirm:
      return "CONFIRM";
    case kMsgError:
      return "ERROR";
    default:
      return nullptr;
  }
}

// ---- Socket waits and transfers ------------------------------------------------------------

enum class Io { kDone, kTimedOut, kWaitFailed, kFailed, kClosed };

// Waits until the socket is ready for `events`, at most `waitMs` (rounded up, never cut short;
// signals do not end the wait).
Io waitFor(int socket, short events, long long waitMs) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(waitMs);
  for (;;) {
    const auto left = std::max<long long>(
        0, std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count());
    pollfd entry{socket, events, 0};
    const int ready = ::poll(&entry, 1, static_cast<int>(std::min<long long>(left, INT_MAX)));
    if (ready > 0) {
      if (entry.revents & POLLNVAL) {
        errno = EBADF;
        return Io::kWaitFailed;
      }
      return Io::kDone;  // errors and hang-ups show in the call that follows
    }
    if (ready == 0 && Clock::now() >= deadline) return Io::kTimedOut;
    if (ready < 0 && errno != EINTR) return Io::kWaitFailed;
  }
}

long long timeoutMs() { return 1000LL * timeoutSeconds.load(std::memory_order_relaxed); }

// A wait of at most `waitMs` that ends by `deadline` too (its epoch: none).
Io waitFor(int socket, short events, long long waitMs, Clock::time_point deadline) {
  if (deadline != Clock::time_point{}) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return Io::kTimedOut;
    waitMs = std::min(waitMs, static_cast<long long>(left));
  }
  return waitFor(socket, events, waitMs);
}

// Sends all bytes of `parts` in as few calls as the socket takes them; whenever the socket has no
// room, waits T for it (and never past the handle's record deadline). A send cut short by a signal
// or by a full socket goes on with the rest. *sent counts what went out.
Io sendAll(const IpConv* conv, std::initializer_list<iovec> parts, std::size_t* sent) {
  const int socket = conv->connectionSocket;
  iovec left[3];
  std::size_t count = 0;
  for (const iovec& part : parts)
    if (part.iov_len > 0 && count < std::size(left)) left[count++] = part;
  *sent = 0;
  for (std::size_t first = 0; first < count;) {
    msghdr message{};
    message.msg_iov = left + first;
    message.msg_iovlen = count - first;
    const ssize_t n = ::sendmsg(socket, &message, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) {
      *sent += static_cast<std::size_t>(n);
      for (auto done = static_cast<std::size_t>(n); done > 0;) {
        const std::size_t taken = std::min(done, left[first].iov_len);
        left[first].iov_base = static_cast<unsigned char*>(left[first].iov_base) + taken;
        left[first].iov_len -= taken;
        done -= taken;
        if (left[first].iov_len == 0) ++first;
      }
    } else if (n < 0 && errno == EAGAIN) {
      if (Io ready = waitFor(socket, POLLOUT, timeoutMs(), conv->recordDeadline);
          ready != Io::kDone)
        return ready;
    } else if (n < 0 && errno != EINTR) {
      return Io::kFailed;
    }
  }
  return Io::kDone;
}

iovec bytesOf(const unsigned char* data, std::size_t size) {
  return {const_cast<unsigned char*>(data), size};
}

// Receives exactly `size` bytes; whenever nothing is there, waits T for more (never past the
// handle's record deadline). With `host` set, a wait that expires while the host server behind
// the connection is busy is repeated up to five more times and then once more up to the long
// bound. Bytes that are there beyond `size` go in the same calls into `more` (up to its length),
// *early counting them.
Io receiveAll(const IpConv* conv, unsigned char* data, std::size_t size, const char* host,
              iovec more = {}, std::size_t* early = nullptr) {
  const int socket = conv->connectionSocket;
  const Clock::time_point deadline = conv->recordDeadline;
  int extraWaits = 0;
  for (std::size_t got = 0; got < size;) {
    iovec parts[2] = {{data + got, size - got}, more};
    msghdr message{};
    message.msg_iov = parts;
    message.msg_iovlen = more.iov_len > 0 ? 2 : 1;
    const ssize_t n = ::recvmsg(socket, &message, MSG_DONTWAIT);
    if (n > 0) {
      const auto taken = std::min(static_cast<std::size_t>(n), size - got);
      got += taken;
      if (early != nullptr) *early = static_cast<std::size_t>(n) - taken;
      continue;
    }
    if (n == 0) return Io::kClosed;
    if (errno == EINTR) continue;
    if (errno != EAGAIN) return Io::kFailed;
    Io ready = waitFor(socket, POLLIN, timeoutMs(), deadline);
    while (ready != Io::kDone && host && TcpHostBusy(host) != 0) {
      if (extraWaits == kBusyExtraWaits) {
        ready = waitFor(socket, POLLIN, busyHostWaitBoundMs.load(), deadline);
        break;
      }
      ++extraWaits;
      ready = waitFor(socket, POLLIN, timeoutMs(), deadline);
    }
    if (ready != Io::kDone) return ready;
  }
  return Io::kDone;
}

// ---- Failures ------------------------------------------------------------------------------

int fail(IpConv* conv, int errorClass, int errorCode) {
  conv->errorClass = errorClass;
  conv->errorCode = errorCode;
  return 0;
}

// A failed socket call or wait (errno tells why): class 1 under `label`.
int failSocket(IpConv* conv, const std::string& label) {
  merl::daemon::recordSocketError(errno);
  return fail(conv, kErrTcpIp, ipLogError(kErrTcpIp, label.c_str(), nullptr));
}

// A transfer failure: class 2 with the code, reported under `label`, traced under `function`.
int failTransfer(IpConv* conv, int code, const std::string& label, const char* text,
                 const char* function, const char* traceText) {
  ipLogError(kErrTcpOther, label.c_str(), text);
  ipTrace(kTraceLevelL, function, traceText);
  return fail(conv, kErrTcpOther, code);
}

// A receive that did not complete.
int failReceive(IpConv* conv, Io result, const char* function) {
  const std::string name = function;
  switch (result) {
    case Io::kTimedOut:
      return failTransfer(conv, kErrReceive, name + "-select", kReceiveTimedOut, function,
                          "Socket unavailable to receive header.");
    case Io::kClosed:
      return failTransfer(conv, kErrReceive, name + "-recv",
                          "No data was received from the partner.", function,
                          "Nothing received (0 bytes).");
    case Io::kWaitFailed:
      return failSocket(conv, name + "-select");
    default:
      return failSocket(conv, name + "-recv");
  }
}

// A send that did not complete: `what` is the report text of a short send, `unavailable` the
// trace text of a wait that timed out; `total` is the count the short-send trace compares with.
int failSend(IpConv* conv, Io result, const char* function, const char* what,
             const char* unavailable, std::size_t sent, std::size_t total) {
  const std::string name = function;
  switch (result) {
    case Io::kTimedOut:
      return failTransfer(conv, kErrReceive, name + "-select", kSendTimedOut, function,
                          unavailable);
    case Io::kWaitFailed:
      return failSocket(conv, name + "-select");
    default:
      ipLogError(kErrTcpOther, (name + "-send").c_str(), what);
      ipTracef(kTraceLevelL, function, "Can't send all of the data (%zu of %zu bytes sent).", sent,
               total);
      return fail(conv, kErrTcpOther, kErrShortSend);
  }
}

// A header or block that breaks the framing rules: class 2, code 4.
int failFraming(IpConv* conv, const char* function, const char* text, const char* traceText) {
  return failTransfer(conv, kErrReceive, function, text, function, traceText);
}

void clearError(IpConv* conv) { conv->errorClass = conv->errorCode = 0; }

bool validType(int type) { return messageTypeName(type) != nullptr; }

// Drops the first `count` buffered bytes, moving the rest to the front.
void consume(IpConv* conv, std::size_t count) {
  std::memmove(conv->recordBuffer, conv->recordBuffer + count, conv->bufferedCount - count);
  conv->bufferedCount -= count;
}

// Checks the acknowledgement of a chunk of `chunkLength` bytes.
int checkAck(IpConv* conv, const unsigned char* ack, int chunkLength, const char* function) {
  if (ack[0] != 0xFE || ack[1] != 0x01)
    return failFraming(conv, function, "TCP header contains invalid signature.",
                       "Incorrect TCP signature bytes found.");
  if (merl::getU16BE(ack + 4) != chunkLength)
    return failFraming(conv, function, "TCP header contains incorrect message length.",
                       "TCP header value is too long.");
  return 1;
}

// Sends an acknowledgement that waits for the next send: before the connection waits for the
// peer, which waits for it.
int flushAck(IpConv* conv, const char* function) {
  if (!conv->ackHeld) return 1;
  conv->ackHeld = 0;
  std::size_t sent = 0;
  if (Io r = sendAll(conv, {bytesOf(conv->heldAckHeader, kTcpHeaderSize)}, &sent); r != Io::kDone)
    return failSend(conv, r, function, "Unable to send TCP ack header.",
                    "Socket unavailable to send header.", sent, kTcpHeaderSize);
  return 1;
}

// Reads the acknowledgement that a deferred CONFIRM left owed, before anything else is sent or
// received on the connection.
int readDeferredAck(IpConv* conv, const char* function) {
  if (!flushAck(conv, function)) return 0;
  if (conv->deferredAckLength == 0) return 1;
  const int chunkLength = std::exchange(conv->deferredAckLength, std::uint16_t{0});
  unsigned char ack[kTcpHeaderSize];
  if (Io r = receiveAll(conv, ack, sizeof ack, nullptr); r != Io::kDone)
    return failReceive(conv, r, function);
  return checkAck(conv, ack, chunkLength, function);
}

// Sends one block in chunks, each after the acknowledgement of the one before; with `deferAck`
// the last one's acknowledgement is left to be read later (readDeferredAck).
int sendData(IpConv* conv, const unsigned char* data, int length, bool deferAck) {
  constexpr char kFunction[] = "ipSendData";
  ipTraceEntry(kFunction);
  clearError(conv);
  if (length < 1 || length > kBlockMax) {
    ipTracef(kTraceLevelL, kFunction, "Incorrect message length, %d bytes.", length);
    return 0;
  }
  // One owed is read first; one held back goes out in front of the first chunk.
  if (conv->deferredAckLength != 0 && !readDeferredAck(conv, kFunction)) return 0;
  const bool withAck = std::exchange(conv->ackHeld, 0) != 0;
  ipTracef(kTraceLevelL, kFunction, "Request send of %d bytes.", length);
  int chunkLength = 0;
  for (int offset = 0; offset < length; offset += chunkLength) {
    chunkLength = std::min(length - offset, kChunkMax);
    unsigned char header[kTcpHeaderSize];
    putTcpHeader(
        header,
        {static_cast<std::uint16_t>(length), static_cast<std::uint16_t>(chunkLength), {0, 0}});
    // The header and its data in one send: two would cost the peer two wake-ups.
    const iovec held = bytesOf(conv->heldAckHeader, offset == 0 && withAck ? kTcpHeaderSize : 0);
    std::size_t sent = 0;
    if (Io r = sendAll(conv,
                       {held, bytesOf(header, sizeof header),
                        bytesOf(data + offset, static_cast<std::size_t>(chunkLength))},
                       &sent);
        r != Io::kDone) {
      sent -= std::min(sent, held.iov_len);
      if (sent < sizeof header)
        return failSend(conv, r, kFunction, "Unable to send TCP header.",
                        "Socket unavailable to send header.", sent,
                        static_cast<std::size_t>(length));
      return failSend(conv, r, kFunction, "Unable to send message data.",
                      "Socket unavailable to send data.", sent - sizeof header,
                      static_cast<std::size_t>(chunkLength));
    }
    if (deferAck && offset + chunkLength == length) {
      conv->deferredAckLength = static_cast<std::uint16_t>(chunkLength);
      break;
    }
    unsigned char ack[kTcpHeaderSize];
    if (Io r = receiveAll(conv, ack, sizeof ack, nullptr); r != Io::kDone)
      return failReceive(conv, r, kFunction);
    if (!checkAck(conv, ack, chunkLength, kFunction)) return 0;
  }
  ipTracef(kTraceLevelL, kFunction, "%d bytes sent to %s.", chunkLength, conv->name);
  return 1;
}

// Sends one message as one block (through the handle's message buffer).
int sendMsg(IpConv* conv, const MsgHeader& header, const unsigned char* data, bool deferAck) {
  constexpr char kFunction[] = "ipSendMsg";
  ipTraceEntry(kFunction);
  clearError(conv);
  if (!validType(header.type)) {
    ipTracef(kTraceLevelL, kFunction, "Incorrect msg type (%d).", header.type);
    return 0;
  }
  ipTracef(kTraceLevelL, kFunction, "Sending %s msg of %d bytes.", messageTypeName(header.type),
           header.length);
  putMsgHeader(conv->messageBuffer, header);
  if (header.length > 0) std::memmove(conv->messageBuffer + kMsgHeaderSize, data, header.length);
  if (!sendData(conv, conv->messageBuffer, static_cast<int>(kMsgHeaderSize + header.length),
                deferAck)) {
    ipTrace(kTraceLevelL, kFunction, "Send of data failed.");
    return 0;
  }
  return 1;
}

}  // namespace

void ipSetTimeout(int seconds) { timeoutSeconds = std::max(seconds, 0); }

int ipGetTimeout() { return timeoutSeconds.load(std::memory_order_relaxed); }

int ipSendData(IpConv* conv, const unsigned char* data, int length) {
  return sendData(conv, data, length, false);
}

namespace {

// Receives one block; with `holdAck` its last acknowledgement waits for the next send (flushAck).
int receiveData(IpConv* conv, unsigned char* buffer, std::size_t capacity, int* length,
                bool holdAck) {
  constexpr char kFunction[] = "ipReceiveData";
  ipTraceEntry(kFunction);
  clearError(conv);
  *length = 0;
  if (!readDeferredAck(conv, kFunction)) return 0;
  const char* host = conv->skipBusyProbe ? nullptr : conv->name;
  for (;;) {
    // The header and what is there of its chunk in one receive. The sender waits for the
    // acknowledgement before anything else, so no byte of a later chunk can be among them.
    unsigned char header[kTcpHeaderSize];
    std::size_t early = 0;
    const std::size_t room =
        std::min(capacity - static_cast<std::size_t>(*length), static_cast<std::size_t>(kChunkMax));
    if (Io r =
            receiveAll(conv, header, sizeof header, host, bytesOf(buffer + *length, room), &early);
        r != Io::kDone)
      return failReceive(conv, r, kFunction);
    const int total = merl::getU16BE(header + 2);
    const int chunkLength = merl::getU16BE(header + 4);
    if (header[0] != 0x01 || header[1] != 0xFE)
      return failFraming(conv, kFunction, "TCP header contains invalid signature.",
                         "Incorrect TCP signature bytes found.");
    if (chunkLength > kChunkMax)
      return failFraming(conv, kFunction, "TCP header contains invalid message length.",
                         "TCP header value is too long.");
    // An empty chunk ends the receive as a closed connection would; senders never make one.
    if (chunkLength == 0) return failReceive(conv, Io::kClosed, kFunction);
    // The chunk must stay within its block, and the block within the room given; a sender does
    // not go past its chunk.
    if (*length + chunkLength > total || static_cast<std::size_t>(total) > capacity ||
        early > static_cast<std::size_t>(chunkLength))
      return failFraming(conv, kFunction, "TCP header contains invalid message length.",
                         "TCP header value is too long.");
    if (Io r = receiveAll(conv, buffer + *length + early,
                          static_cast<std::size_t>(chunkLength) - early, nullptr);
        r != Io::kDone)
      return failReceive(conv, r, kFunction);
    *length += chunkLength;

    unsigned char ack[kTcpHeaderSize];
    putAckHeader(ack, {static_cast<std::uint16_t>(total),
                       static_cast<std::uint16_t>(chunkLength),
                       {header[6], header[7]}});
    if (holdAck && *length >= total) {
      // The block's last acknowledgement goes out with the CONFIRM that follows.
      std::memcpy(conv->heldAckHeader, ack, sizeof ack);
      conv->ackHeld = 1;
      break;
    }
    std::size_t sent = 0;
    if (Io r = sendAll(conv, {bytesOf(ack, sizeof ack)}, &sent); r != Io::kDone)
      return failSend(conv, r, kFunction, "Unable to send TCP ack header.",
                      "Socket unavailable to send header.", sent, sizeof ack);
    if (*length >= total) break;
  }
  ipTracef(kTraceLevelL, kFunction, "Received %d bytes.", *length);
  return 1;
}

// Receives one message; with `holdAck` the last acknowledgement waits for the next send.
int receiveMsg(IpConv* conv, MsgHeader* header, unsigned char* data, std::size_t capacity,
               bool holdAck) {
  constexpr char kFunction[] = "ipReceiveMsg";
  ipTraceEntry(kFunction);
  clearError(conv);
  ipTrace(kTraceLevelL, kFunction, "Receiving message...");
  std::size_t got = 0;
  while (got < kMsgHeaderSize) {
    int n = 0;
    if (!receiveData(conv, conv->messageBuffer + got, kMessageBufferSize - got, &n, holdAck)) {
      ipTrace(kTraceLevelL, kFunction, "Receive of data failed.");
      return 0;
    }
    got += static_cast<std::size_t>(n);
  }
  const MsgHeader received = getMsgHeader(conv->messageBuffer);
  if (!validType(received.type)) {
    ipTracef(kTraceLevelL, kFunction, "Incorrect msg type (%d).", received.type);
    return 0;
  }
  ipTracef(kTraceLevelL, kFunction, "Received a %s msg.", messageTypeName(received.type));
  if (data && received.length > capacity)
    return failFraming(conv, kFunction, "Message data does not fit into the receive buffer.",
                       "Message too long for the buffer.");
  while (got - kMsgHeaderSize < received.length) {
    int n = 0;
    if (!receiveData(conv, conv->messageBuffer + got, kMessageBufferSize - got, &n, holdAck)) {
      ipTrace(kTraceLevelL, kFunction, "Receive of message data failed.");
      return 0;
    }
    got += static_cast<std::size_t>(n);
  }
  ipTracef(kTraceLevelL, kFunction, "Received %zu of %d bytes of message data.",
           got - kMsgHeaderSize, received.length);
  *header = received;
  // Bytes beyond the announced length in the last block are ignored.
  if (data && received.length > 0)
    std::memcpy(data, conv->messageBuffer + kMsgHeaderSize, received.length);
  return 1;
}

}  // namespace

int ipReceiveData(IpConv* conv, unsigned char* buffer, std::size_t capacity, int* length) {
  return receiveData(conv, buffer, capacity, length, false);
}

int ipSendMsg(IpConv* conv, const MsgHeader& header, const unsigned char* data) {
  return sendMsg(conv, header, data, false);
}

int ipReceiveMsg(IpConv* conv, MsgHeader* header, unsigned char* data, std::size_t capacity) {
  return receiveMsg(conv, header, data, capacity, false);
}

int ipSend(IpConv* conv, const unsigned char* data, int length, int type) {
  constexpr char kFunction[] = "ipSend";
  ipTraceEntry(kFunction);
  clearError(conv);
  if (length < 0 || length > kBlockMax - static_cast<int>(kMsgHeaderSize)) {
    ipTracef(kTraceLevelL, kFunction, "Incorrect message length, %d bytes.", length);
    return 0;
  }
  ipTrace(kTraceLevelL, kFunction, "Sending the message...");
  if (!ipSendMsg(conv, {type, static_cast<std::uint16_t>(length)}, data)) {
    ipTrace(kTraceLevelL, kFunction, "Send of message failed.");
    return 0;
  }
  ipTrace(kTraceLevelL, kFunction, "Message sent, waiting for confirmation...");
  MsgHeader answer{};
  if (!ipReceiveMsg(conv, &answer, nullptr, 0)) {
    ipTrace(kTraceLevelL, kFunction, "Receive of message failed.");
    return 0;
  }
  if (answer.type != kMsgConfirm) {
    ipTrace(kTraceLevelL, kFunction, "Confirm not received from partner.");
    return 0;
  }
  ipTrace(kTraceLevelL, kFunction, "Received confirmation.");
  return 1;
}

int ipReceive(IpConv* conv, unsigned char* buffer, std::size_t capacity, int* length, int* type) {
  constexpr char kFunction[] = "ipReceive";
  ipTraceEntry(kFunction);
  clearError(conv);
  ipTrace(kTraceLevelL, kFunction, "Waiting for a message...");
  MsgHeader header{};
  // The acknowledgement of the message goes out with its CONFIRM.
  if (!receiveMsg(conv, &header, buffer, capacity, conv->deferConfirmAck != 0)) {
    ipTrace(kTraceLevelL, kFunction, "Receive of message failed.");
    return 0;
  }
  *length = header.length;
  *type = header.type;
  // A CONFIRM is never confirmed: both sides would wait for each other's answer.
  if (header.type == kMsgConfirm) return flushAck(conv, kFunction);
  ipTrace(kTraceLevelL, kFunction, "Message received, sending confirmation...");
  if (!sendMsg(conv, {kMsgConfirm, 0}, nullptr, conv->deferConfirmAck != 0)) {
    ipTrace(kTraceLevelL, kFunction, "Send of confirmation failed.");
    return 0;
  }
  ipTrace(kTraceLevelL, kFunction, "Confirmation sent.");
  return 1;
}

namespace {

// Takes 0 to 32,768 bytes into the outgoing record (starting one after a read); `flag` is ipPut's.
// 0 when they are refused: a wrong length or flag, or no room left.
int takeRecordData(IpConv* conv, const unsigned char* data, int length, int flag,
                   const char* function) {
  clearError(conv);
  if (conv->lastOperation != kIpOpWrite) {
    ipTrace(kTraceLevelL, function, "Reset, last ipOp was not a write.");
    conv->bufferedCount = 0;
    conv->writeFlushed = 0;
    conv->doneReceived = 0;
    conv->lastOperation = kIpOpWrite;
  }
  if (length < 0 || length > kChunkMax) {
    ipTracef(kTraceLevelL, function, "Incorrect message length, %d bytes.", length);
    return 0;
  }
  // The flag is checked before the data is taken: data kept for a refused call would pile up
  // past the buffer.
  if (flag != kIpMore && flag != kIpLast) {
    ipTrace(kTraceLevelL, function, "Incorrect send flag.");
    return 0;
  }
  // After a failed send the unsent data stays; a caller that goes on must not overrun it.
  if (conv->bufferedCount + static_cast<std::size_t>(length) > kRecordBufferSize)
    return failFraming(conv, function, "Record buffer full.", "No room for the data.");
  if (length > 0) {
    std::memcpy(conv->recordBuffer + conv->bufferedCount, data, static_cast<std::size_t>(length));
    conv->bufferedCount += static_cast<std::size_t>(length);
    conv->writeFlushed = 0;
  }
  return 1;
}

}  // namespace

int ipPutHeld(IpConv* conv, const unsigned char* data, int length) {
  constexpr char kFunction[] = "ipPutHeld";
  ipTraceEntry(kFunction);
  return takeRecordData(conv, data, length, kIpMore, kFunction);
}

int ipPut(IpConv* conv, const unsigned char* data, int length, int flag) {
  constexpr char kFunction[] = "ipPut";
  ipTraceEntry(kFunction);
  if (!takeRecordData(conv, data, length, flag, kFunction)) return 0;
  if (flag == kIpMore) {
    if (conv->bufferedCount >= static_cast<std::size_t>(kChunkMax)) {
      if (!ipSend(conv, conv->recordBuffer, kChunkMax, kMsgData)) {
        ipTrace(kTraceLevelL, kFunction, "Flush-send failed.");
        return 0;
      }
      consume(conv, kChunkMax);
    }
    return 1;
  }
  if (conv->bufferedCount > static_cast<std::size_t>(kChunkMax)) {
    if (!ipSend(conv, conv->recordBuffer, kChunkMax, kMsgData)) {
      ipTrace(kTraceLevelL, kFunction, "Flush-send failed.");
      return 0;
    }
    consume(conv, kChunkMax);
  }
  if (!ipSend(conv, conv->recordBuffer, static_cast<int>(conv->bufferedCount), kMsgDone)) {
    ipTrace(kTraceLevelL, kFunction, "Send-done failed.");
    return 0;
  }
  conv->writeFlushed = 1;
  conv->bufferedCount = 0;
  return 1;
}

int ipGet(IpConv* conv, unsigned char* buffer, int maximum, int* length, int* flag) {
  constexpr char kFunction[] = "ipGet";
  ipTraceEntry(kFunction);
  clearError(conv);
  if (conv->lastOperation != kIpOpRead) {
    ipTrace(kTraceLevelL, kFunction, "Reset, last ipOp was not a read.");
    if (conv->lastOperation == kIpOpWrite && !conv->writeFlushed) {
      ipTrace(kTraceLevelL, kFunction, "Write buffer not flushed, flushing it.");
      if (!ipPut(conv, nullptr, 0, kIpLast)) {
        ipTrace(kTraceLevelL, kFunction, "Flush of write buffer failed.");
        return 0;
      }
    }
    conv->bufferedCount = 0;
    conv->writeFlushed = 1;
    conv->doneReceived = 0;
    conv->lastOperation = kIpOpRead;
  }
  if (maximum < 1 || static_cast<std::size_t>(maximum) > kRecordBufferSize) {
    ipTracef(kTraceLevelL, kFunction, "Incorrect maximum length, %d bytes.", maximum);
    return 0;
  }
  *length = 0;
  *flag = kIpMore;
  int messages = 0;
  for (;;) {
    const std::size_t wanted = static_cast<std::size_t>(maximum);
    if (conv->bufferedCount >= wanted) {
      std::memcpy(buffer, conv->recordBuffer, wanted);
      consume(conv, wanted);
      *length = maximum;
      if (conv->doneReceived && conv->bufferedCount == 0) *flag = kIpLast;
      return 1;
    }
    if (conv->doneReceived) {
      std::memcpy(buffer, conv->recordBuffer, conv->bufferedCount);
      *length = static_cast<int>(conv->bufferedCount);
      *flag = kIpLast;
      conv->bufferedCount = 0;
      return 1;
    }
    // Every message but a DONE counts as record data (a PING or an ERROR too). Senders need at
    // most three messages for what one call hands out; a peer that sends empty ones without end
    // is not waited for.
    if (++messages > kRecordMessageLimit)
      return failFraming(conv, kFunction, "Too many messages for one record.",
                         "Record message limit reached.");
    int received = 0, type = 0;
    if (!ipReceive(conv, conv->recordBuffer + conv->bufferedCount,
                   kRecordBufferSize - conv->bufferedCount, &received, &type)) {
      ipTrace(kTraceLevelL, kFunction, "Receive-data failed.");
      return 0;
    }
    conv->bufferedCount += static_cast<std::size_t>(received);
    if (type == kMsgDone) conv->doneReceived = 1;
  }
}

void ipGetPutReset(IpConv* conv) {
  ipTraceEntry("ipGetPutReset");
  conv->doneReceived = 0;
  conv->lastOperation = kIpOpNone;
  conv->bufferedCount = 0;
}

bool ipConnectionEnded(IpConv* conv) {
  if (conv == nullptr || conv->connectionSocket < 0) return true;
  auto readable = [conv] {
    pollfd peer{conv->connectionSocket, POLLIN, 0};
    return ::poll(&peer, 1, 0) > 0;
  };
  if (!readable()) return false;
  if (conv->deferredAckLength != 0) {
    // A failed read of it is the connection's end or failure all the same.
    if (!readDeferredAck(conv, "ipConnectionEnded")) return true;
    if (!readable()) return false;
  }
  unsigned char byte = 0;
  const ssize_t peeked = ::recv(conv->connectionSocket, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
  return peeked == 0 || (peeked < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR);
}

namespace merl::daemon {

void setBusyHostWaitBound(int milliseconds) { busyHostWaitBoundMs = milliseconds; }

}  // namespace merl::daemon
