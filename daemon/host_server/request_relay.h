#pragma once
// The request relay between a STRMERL server's IPC channel and its host server job: the handler
// that the channel's serve loop calls for every request but the ping, on the connection's
// thread. It carries the request library's requests to the job as records and the job's answers
// back. It looks inside them only to know whether the job is inside a put: a record that starts
// with class 1, function 3 opens one, and the job takes the records that follow as the member's
// until their end record; it answers each of them with the empty record alone, and the put with
// a reply record.
//
// The job answers every request with its records and ends the answer with an empty record. The
// relay hands the answer out as the request library reads it:
//
//   Write          the bytes as a piece of the record, more to follow       261, request length
//   Write-Done     the bytes as the end of the record; an answer is owed    261, request length
//   None           the bytes as a whole record, then the answer's first     256, bytes received
//                  record (at most 32,760 bytes)
//   Read           the next piece of the answer, at most min(32,760, room)  261 (a record's first
//                  bytes: one record per Read; a record longer than the      piece) or 260 (its
//                  room comes in pieces                                      later pieces)
//   Shutdown       nothing                                                  259, 0
//
// When the client goes (closes, ends, gives up), what is left of the answer is read all the same.
// A Read after the empty record, or with no answer owed, answers 0 bytes without touching the
// connection; a Read after a Write first ends the record and then owes the answer. A Write,
// Write-Done or None, and the end record of the connection, first read and drop what is left of
// an owed answer, so a new request never meets the rest of an old one. A failed send (error
// type 11) or receive (12) answers 259, which ends the serve loop and the connection.
//
// A client that goes in the middle of a put would leave the job taking the next client's requests
// as more of the member: the relay ends the put with the end mark and a nonzero code, on which
// the job drops it (the member stays as it was) and answers; that answer is read and dropped.

#include <cstdint>
#include <vector>

#include "daemon/host_server/host_server_record.h"
#include "daemon/tcp/ip_conv.h"
#include "daemon/tcp/signature_record.h"
#include "platform/ktxcglob/ipc_channel.h"

// What the relay knows of the answer the host job owes; one per connection.
struct RelayState {
  // The job still owes (the rest of) an answer.
  bool owed = false;
  // A record of it has been handed out, not to its end.
  bool inRecord = false;
  // A Write sent a piece of a record that nothing has ended yet.
  bool writeOpen = false;
  // No record of the owed answer has been handed out or dropped yet.
  bool answerUntouched = false;
  // The job takes the records it is sent as a put's, until their end.
  bool putOpen = false;
  // The send after a Write's reply failed: the next request says so.
  bool writeCompletionFailed = false;
  // A piece of the answer was taken ahead of the next Read.
  bool aheadHeld = false;
  // That piece goes on a record begun earlier.
  bool aheadContinued = false;
  // The receive ahead of the next Read failed: the next request says so.
  bool aheadFailed = false;
  // The piece taken ahead, from aheadAt on not handed out yet.
  std::vector<unsigned char> ahead;
  std::size_t aheadAt = 0;
  // Where dropped answer bytes go.
  std::vector<unsigned char> scratch;
};

// The user data of a STRMERL server's channel: the count of the pointers that follow (3), the
// connection, the decoded handshake and the thread's signature copy (not used by the relay);
// then the relay's state. Lives on the connection thread while the channel is served.
struct SrvChannelContext {
  std::uint32_t count = 3;
  IpConv* conv = nullptr;
  HostServerRecord* record = nullptr;
  SignatureRecord* signature = nullptr;
  RelayState relay;
};

// The channel's handler (IpcRequestHandler). 1 when the request was handled; 0 for a request it
// does not know (no reply set).
int SrvRequestHandler(IpcChannel* channel, unsigned char* data, int* length, int* code);

// The channel's client-gone handler (IpcClientGoneHandler): a record the client left open is
// ended so that the job refuses it, the rest of the job's answer is read and dropped, so that
// the job is confirmed every record at once, and a put the client left open is abandoned, so
// that the member stays as it was and the next client starts in step. 0 when the
// connection failed on the way (shown and traced as a failed send or receive): the loop ends.
int SrvClientGone(IpcChannel* channel);

// The channel's idle handler (IpcIdleHandler): a Write is answered once its bytes are taken, and
// the DATA message they complete goes to the job here, while the client makes its next block; the
// next request waits for it. A failure is kept for the next request (or the client's going),
// which reports it as its own failed send. While an answer is owed, its next piece (at most
// 32,760 bytes, confirmed to the job) is taken here, while the client handles the one before:
// the next Read hands it out as it would have read it, and a request that drops the answer drops
// it too. A failed receive is kept and reported by the next Read, or by whatever drops the
// answer, as its own failed receive.
void SrvChannelIdle(IpcChannel* channel);

// Whether the client is still owed something of the job's answer: more of it, a piece taken
// ahead, or the failure of a receive made ahead.
inline bool relayOwesClient(const RelayState& relay) {
  return relay.owed || relay.aheadHeld || relay.aheadFailed;
}

// Brings the connection to the end of an exchange: ends a record that a Write left open (the
// job then owes its answer) and reads and drops what is left of an owed answer. False when the
// send or a receive failed (the state is then cleared: nothing more is read on that connection).
bool relayEndExchange(IpConv* conv, RelayState& relay);
