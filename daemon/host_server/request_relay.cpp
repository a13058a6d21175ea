#include "daemon/host_server/request_relay.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "daemon/diagnostics/error_messages.h"
#include "daemon/diagnostics/trace.h"
#include "daemon/process/daemon_config.h"
#include "daemon/tcp/framing.h"
#include "daemon/text/host_text.h"

namespace {

constexpr char kFunction[] = "SrvRequestHandler";
constexpr int kReceiveMax = 32760;  // so that an answer never exceeds what the channel hands on
constexpr std::size_t kAddressOffset = 128;
constexpr int kDumpMax = 64;

// Error types.
constexpr int kSendFailed = 11;
constexpr int kReceiveFailed = 12;

const char* replyName(int reply) {
  switch (reply) {
    case kIpcReplyNone:
      return "None";
    case kIpcReplyError:
      return "Error";
    case kIpcReplyShutdown:
      return "Shutdown";
    case kIpcReplyMore:
      return "More";
    case kIpcReplyDone:
      return "Done";
    default:
      return "???";
  }
}

// Dumps the first 64 bytes of the data as they are and through the EBCDIC-to-ASCII table; the
// data is not changed.
void dump(const char* ebcdicTitle, const char* asciiTitle, const unsigned char* data, int length) {
  if (!tcpDaemonConfig.dumpTrace || length < 1) return;
  const int n = std::min(length, kDumpMax);
  unsigned char ascii[kDumpMax];
  std::memcpy(ascii, data, static_cast<std::size_t>(n));
  ipTraceDump(kFunction, ebcdicTitle, data, static_cast<std::uint16_t>(n));
  ipEbcdicToAscii(ascii, n);
  ipTraceDump(kFunction, asciiTitle, ascii, static_cast<std::uint16_t>(n));
}

// After a failed send or receive nothing more is read on the connection.
void stopAfterFailure(RelayState& relay) {
  relay.owed = relay.inRecord = relay.writeOpen = relay.answerUntouched = relay.putOpen = false;
}

// The next piece of the owed answer into `buffer` (1 to kReceiveMax bytes): a record that was
// handed out to its end is followed by the job's next one, and the empty record ends the answer.
// `continued` tells whether the piece goes on a record begun earlier. False when the receive
// failed; nothing more is then owed.
bool nextPiece(IpConv* conv, RelayState& relay, unsigned char* buffer, int maximum, int* got,
               bool* continued) {
  // After a whole record the framing answers 0 bytes until it is reset; a record still being
  // written must not be reset, the receive ends it first.
  if (!relay.inRecord && conv->lastOperation == kIpOpRead) ipGetPutReset(conv);
  int flag = 0;
  *got = 0;
  *continued = relay.inRecord;
  if (!ipGet(conv, buffer, maximum, got, &flag)) {
    stopAfterFailure(relay);
    return false;
  }
  const bool empty = !relay.inRecord && *got == 0 && flag == kIpLast;
  // An answer that starts with a record of its own is the job's reply: whatever put was open
  // has ended. The empty record alone leaves it open.
  if (std::exchange(relay.answerUntouched, false) && !empty) relay.putOpen = false;
  if (empty)
    relay.owed = false;
  else
    relay.inRecord = flag != kIpLast;
  return true;
}

// Sends the DATA message that a Write's bytes completed, if the idle handler has not: the record
// buffer then has room for the next Write. False when the send failed (now or in the idle
// handler); nothing more is then sent or read.
bool sendWriteCompletion(IpConv* conv, RelayState& relay) {
  if (std::exchange(relay.writeCompletionFailed, false)) return false;
  if (!relay.writeOpen || conv->bufferedCount < static_cast<std::size_t>(kChunkMax)) return true;
  if (ipPut(conv, nullptr, 0, kIpMore)) return true;
  stopAfterFailure(relay);
  return false;
}

// The record just ended is a request: the job owes its answer from its first record on.
void awaitAnswer(RelayState& relay) {
  relay.owed = relay.answerUntouched = true;
  relay.inRecord = false;
}

// Whether a record that begins with these bytes opens a put: class 1, function 3.
bool opensPut(const unsigned char* data, int length) {
  static constexpr unsigned char kPutRequest[] = {0x00, 0x01, 0x00, 0x03};
  return length >= 4 && std::memcmp(data, kPutRequest, sizeof kPutRequest) == 0;
}

struct Call {
  SrvChannelContext& context;
  TcpErrorRecord error;
};

// A call on the connection of the channel, with the error record filled: the client's name and
// address, the server name.
Call callOf(IpcChannel* channel) {
  auto* context = static_cast<SrvChannelContext*>(IpcGetUserData(channel));
  Call call{*context, {}};
  ipGetConvName(context->conv, call.error.text1, call.error.text1 + kAddressOffset);
  std::strncpy(call.error.text2, context->record->serverName, sizeof call.error.text2 - 1);
  return call;
}

void failed(Call& call, int type, const char* trace, int* length, int* code) {
  ipGetConvError(call.context.conv, &call.error.errorClass, &call.error.errorNumber);
  TcpShowError(type, call.error);
  ipTracef(kTraceLevelG, kFunction, trace, call.context.record->serverName, call.error.errorClass,
           call.error.errorNumber);
  *length = 0;
  *code = kIpcReplyShutdown;
}

void receiveFailed(Call& call, int* length, int* code) {
  failed(call, kReceiveFailed, "Receive of data from %s failed (%d-%d).", length, code);
}

void sendFailed(Call& call, int* length, int* code) {
  failed(call, kSendFailed, "Send of data to %s failed (%d-%d).", length, code);
}

// Sends the request bytes as a piece of the record (kIpMore) or its end (kIpLast), after
// dropping the rest of an owed answer. False after a failure, with the reply set.
bool send(Call& call, const unsigned char* data, int* length, int flag, int* code) {
  RelayState& relay = call.context.relay;
  if (!relay.writeOpen && !relayEndExchange(call.context.conv, relay)) {
    receiveFailed(call, length, code);
    return false;
  }
  const bool opens = !relay.writeOpen && !relay.putOpen && opensPut(data, *length);
  // More of the record: its bytes are taken now and sent behind the reply (SrvChannelIdle).
  if (!(flag == kIpMore ? ipPutHeld(call.context.conv, data, *length)
                        : ipPut(call.context.conv, data, *length, flag))) {
    stopAfterFailure(relay);
    sendFailed(call, length, code);
    return false;
  }
  relay.putOpen = relay.putOpen || opens;
  relay.writeOpen = flag == kIpMore;
  if (flag == kIpLast) awaitAnswer(relay);
  return true;
}

// Hands out what is left of the piece taken ahead, at most `room` (1 or more) bytes: its first
// bytes keep the reply set for a record's first piece unless the piece goes on a record, the
// later ones of a piece longer than the room are answered 260.
void handOutAhead(RelayState& relay, unsigned char* data, int room, int* length, int* code) {
  const std::size_t left = relay.ahead.size() - relay.aheadAt;
  const std::size_t n = std::min(left, static_cast<std::size_t>(room));
  std::memcpy(data, relay.ahead.data() + relay.aheadAt, n);
  *length = static_cast<int>(n);
  if (relay.aheadContinued || relay.aheadAt > 0) *code = kIpcReplyMore;
  relay.aheadAt += n;
  if (relay.aheadAt == relay.ahead.size()) relay.aheadHeld = false;
}

void dropAhead(RelayState& relay) {
  relay.aheadHeld = false;
  relay.ahead.clear();
  relay.aheadAt = 0;
}

// Hands out the next piece of the owed answer, at most `room` bytes; `first` is the reply for a
// record's first piece.
void handOut(Call& call, unsigned char* data, int room, int first, int* length, int* code) {
  RelayState& relay = call.context.relay;
  if (relay.writeOpen) {
    // The receive ends the record being written; its answer is owed from now on.
    relay.writeOpen = false;
    awaitAnswer(relay);
  }
  *code = first;
  *length = 0;
  if (std::exchange(relay.aheadFailed, false)) {
    receiveFailed(call, length, code);
    return;
  }
  if (room <= 0) return;
  if (relay.aheadHeld) {
    handOutAhead(relay, data, room, length, code);
    dump("IPC read-ebcdic (64bytes-max)", "IPC read-ascii (64bytes-max)", data, *length);
    return;
  }
  if (!relay.owed) return;
  bool continued = false;
  if (!nextPiece(call.context.conv, relay, data, std::min(room, kReceiveMax), length, &continued)) {
    receiveFailed(call, length, code);
    return;
  }
  if (continued) *code = kIpcReplyMore;
  dump("IPC read-ebcdic (64bytes-max)", "IPC read-ascii (64bytes-max)", data, *length);
}

// The end mark FF FF and a nonzero code (FF FF): a put ended with them is dropped.
constexpr int kAbandonMarkLength = 4;
// A run of FF bytes as long as the longest record a length word can announce, plus the end mark
// and its code: whatever record or length word a cut left open, the run completes it and then
// reads as the end mark followed by a nonzero code.
constexpr int kAbandonRunLength = 0xFFFE + kAbandonMarkLength;

// Ends what a client left open when it went away: a record cut by a Write gets the whole run; a
// put between its records (the request library ends a record only after whole ones) gets the end
// mark and its code alone. The request library's records are [u16 length][bytes] up to the end
// mark FF FF and a u16 code, and a put ended with a nonzero code is dropped: the job refuses what
// was cut rather than carrying it out. Only here, where nobody reads the answer, does the relay
// write bytes of its own. False when the send failed.
bool abandon(IpConv* conv, RelayState& relay, int runLength) {
  relay.writeOpen = false;
  relay.scratch.assign(kChunkMax, 0xFF);
  for (int left = runLength; left > 0; left -= kChunkMax)
    if (!ipPut(conv, relay.scratch.data(), std::min(left, kChunkMax), kIpMore)) return false;
  if (!ipPut(conv, nullptr, 0, kIpLast)) return false;
  awaitAnswer(relay);
  return true;
}

}  // namespace

bool relayEndExchange(IpConv* conv, RelayState& relay) {
  dropAhead(relay);
  if (std::exchange(relay.aheadFailed, false)) return false;
  if (relay.writeOpen) {
    // A record left open would swallow whatever is sent next, the end record included.
    relay.writeOpen = false;
    if (!ipPut(conv, nullptr, 0, kIpLast)) {
      stopAfterFailure(relay);
      return false;
    }
    awaitAnswer(relay);
  }
  if (!relay.owed) return true;
  relay.scratch.resize(kReceiveMax);
  int got = 0;
  bool continued = false;
  while (relay.owed)
    if (!nextPiece(conv, relay, relay.scratch.data(), kReceiveMax, &got, &continued)) return false;
  return true;
}

int SrvRequestHandler(IpcChannel* channel, unsigned char* data, int* length, int* code) {
  ipTrace(kTraceLevelG, kFunction, "Starting.");
  Call call = callOf(channel);
  if (!sendWriteCompletion(call.context.conv, call.context.relay)) {
    sendFailed(call, length, code);
    return 1;
  }

  switch (*code) {
    case kIpcRequestNone:
      ipTracef(kTraceLevelG, kFunction, "IPC request (None, %d bytes).", *length);
      if (send(call, data, length, kIpLast, code))
        handOut(call, data, kReceiveMax, kIpcReplyNone, length, code);
      break;
    case kIpcRequestShutdown:
      ipTracef(kTraceLevelG, kFunction, "IPC request (Shutdown, %d bytes).", *length);
      *length = 0;
      *code = kIpcReplyShutdown;
      break;
    case kIpcRequestWrite:
    case kIpcRequestWriteDone: {
      const bool last = *code == kIpcRequestWriteDone;
      ipTracef(kTraceLevelG, kFunction, "Server request (%s, %d bytes).",
               last ? "Write-Done" : "Write", *length);
      dump("IPC write-ebcdic (64bytes-max)", "IPC write-ascii (64bytes-max)", data, *length);
      if (send(call, data, length, last ? kIpLast : kIpMore, code)) *code = kIpcReplyDone;
      break;
    }
    case kIpcRequestRead:
      ipTracef(kTraceLevelG, kFunction, "Server request (Read, %d bytes).", *length);
      handOut(call, data, *length, kIpcReplyDone, length, code);
      break;
    default:
      return 0;
  }
  ipTracef(kTraceLevelG, kFunction, "IPC reply (%s, %d bytes).", replyName(*code), *length);
  return 1;
}

int SrvClientGone(IpcChannel* channel) {
  Call call = callOf(channel);
  SrvChannelContext& context = call.context;
  RelayState& relay = context.relay;
  int length = 0, code = 0;
  if (!sendWriteCompletion(context.conv, relay)) {
    sendFailed(call, &length, &code);
    return 0;
  }
  if (!relay.writeOpen && !relay.owed && !relay.putOpen && !relay.aheadFailed) {
    dropAhead(relay);
    return 1;
  }
  ipTracef(kTraceLevelG, kFunction, "Client gone, ending its exchange with %s.",
           context.record->serverName);
  auto abandoned = [&](int runLength) {
    if (abandon(context.conv, relay, runLength)) return true;
    stopAfterFailure(relay);
    sendFailed(call, &length, &code);
    return false;
  };
  auto ended = [&] {
    if (relayEndExchange(context.conv, relay)) return true;
    receiveFailed(call, &length, &code);
    return false;
  };
  if (relay.writeOpen && !abandoned(kAbandonRunLength)) return 0;
  if (!ended()) return 0;
  // The answer has shown whether the job still takes records of a put.
  if (relay.putOpen && !(abandoned(kAbandonMarkLength) && ended())) return 0;
  return 1;
}

void SrvChannelIdle(IpcChannel* channel) {
  auto* context = static_cast<SrvChannelContext*>(IpcGetUserData(channel));
  RelayState& relay = context->relay;
  if (!sendWriteCompletion(context->conv, relay)) {
    relay.writeCompletionFailed = true;
    return;
  }
  if (!relay.owed || relay.writeOpen || relay.aheadHeld || relay.aheadFailed) return;
  relay.ahead.resize(kReceiveMax);
  int got = 0;
  if (!nextPiece(context->conv, relay, relay.ahead.data(), kReceiveMax, &got,
                 &relay.aheadContinued)) {
    dropAhead(relay);
    relay.aheadFailed = true;
    return;
  }
  relay.ahead.resize(static_cast<std::size_t>(got));
  relay.aheadAt = 0;
  relay.aheadHeld = true;
}
