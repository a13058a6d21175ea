#pragma once
// The daemon request transport: how a daemon-path request reaches the workstation daemon and how
// its answer comes back.
//
// A request goes in the calling thread's request block ("/SHAREMEM/" + thread id: the stream's
// ADECB image, the data length, the data and the option) with message 5010 to the daemon's
// window; the send returns once the daemon has copied the block. Its answer comes back in the
// stream's reply block (member reads and the edit-word request: records {u16 big-endian length,
// bytes} in pieces of 0x7000 bytes, the next piece asked for by a re-send with "*NO       ") or
// in a user space of the host named after the request's program name in the current library
// (records {u16 big-endian length, bytes}, ended by 00 02 FF FF 00 00, downloaded in pieces of
// 0x7000 bytes). An upload (the stream's spacePos nonzero) collects records in a 0x7000-byte
// buffer whose full pieces go in the thread's put block with message 5015; the daemon's worker
// writes each into the host user space, and the sender waits until it is done.
//
// A thread's messages to the daemon all go in its one block, made on its first message and kept
// for the later ones (making and releasing a block costs more than the message it carries).
//
// Every wait on the daemon or the host ends after daemonWaitBound() as a failure (133, logged),
// and at once when the daemon that took the work has ended (32756, logged: the way to the host is
// lost) or the host has stopped writing an answer that is not whole (133, logged).
// A stream belongs to one thread at a time; each thread has one request outstanding.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>

#include "request/services/daemon/named_shared_mem.h"

struct ADECB;

namespace merl::request {

// Sends one request (spacePos 0) or adds one record to the stream's upload (spacePos nonzero:
// its 1-based fill position; 1 starts a piece). 0; 13 no memory; 133 a failure (logged: the
// server is not daemon-served, the data is longer than the daemon's worker can pass to the host,
// the thread's block is in use or cannot be made, the daemon cannot be reached, a piece could
// not be handed over); 32756 (logged) the daemon has ended, or could not write a piece to the
// host; or the alias's setupState when the daemon set it while taking the request. The end record
// (the 2 bytes FF FF) completes an upload: the last piece goes and spacePos, pieceCount and the
// buffer are back to nothing.
std::uint16_t VSendRequest(ADECB* adecb, const void* data, std::uint16_t length,
                           const char* option);

// Hands the upload buffer to the daemon as piece pieceCount and waits until the daemon's worker
// for the alias has written it. 0; 133 (logged; the thread's block is then released, as the
// worker may still read it); 32756 (logged) the worker could not write it because its call of
// the host failed (it marks the requester in the alias's XCB: failedRequester).
std::uint16_t sendPutBuffer(ADECB* adecb);

// Delivers the next record of the answer into `buffer`: *length holds its room on entry and the
// bytes delivered on return; 0 bytes with result 0 at the end of a user-space answer. A record
// longer than the room is cut to it, logged, and the ADECB's recordCut set. 0; 133 (logged: no
// answer within the bound, a record length that passes the reply block, an answer in the user
// space that breaks off before its end once the daemon's worker has ended); 32756 (logged) the
// daemon that took the request has ended, or its worker could not get the answer from the host;
// or the code of a failed re-send or download.
std::uint16_t VDESpaceRead(void* buffer, int* length, ADECB* adecb);

// Fetches piece pieceCount of the answer's user space into spaceBlock (made on the first call,
// which signs on to the server), once the host has written that far. 0; 5 the sign-on was
// refused; 32756 (logged) the daemon's worker could not get the answer from the host, or this
// process could not reach the host to read it (the stream's hostUnreachable is then set); 133
// (logged) no active entry, a failure of the host, or nothing within the bound.
std::uint16_t DownloadUserSpace(ADECB* adecb);

// Waits until the daemon has no work queued or running for `server` (an alias set-up, a request,
// an upload piece): its busy marker is gone, or the work it marked when first seen has ended.
// kInactive when the server has no active entry (any more); kDaemonEnded when `daemon`, the
// daemon that took the work, ended first (whatever daemon runs since); kBusy when the bound passed.
enum class AliasWork { kDone, kInactive, kDaemonEnded, kBusy };
AliasWork awaitAliasWork(const char* server, const BlockMaker& daemon);

// The record at offset `at` of a reply-block piece: kRecord with its bytes; kUsedUp when the
// piece holds no further record there (a zero length, or fewer than 2 bytes left); kCorrupt when
// its length passes the end of the piece.
struct PieceRecord {
  enum Kind { kRecord, kUsedUp, kCorrupt } kind;
  std::span<const std::uint8_t> bytes;
};
PieceRecord replyRecordAt(std::span<const std::uint8_t> piece, std::size_t at);

// The calling thread's block for its messages to the daemon ("/SHAREMEM/" + its thread id), as
// large as a put block, which holds any request block too: made on the thread's first call and
// kept until releaseThreadBlock() or the thread's end. Null after the log line
// "<caller>:Error shared memory already in use <id>" when the thread has none but a block of its
// name exists (another process may still hold a view of it), or "<caller>:Error creating shared
// memory <name>".
std::uint8_t* threadBlock(const char* caller);

// Sends `message` naming the calling thread's block to the daemon's window of `server` and waits
// until it has been handled, at most daemonWaitBound(); *taker is then who made the handle block
// of the daemon that handled it. 0; after the log line when the send failed (the thread's block
// is released then, since the daemon may still be about to read it) 32756 when the daemon has
// ended, else 133.
std::uint16_t sendThreadBlock(const char* caller, const char* server, std::uint32_t message,
                              BlockMaker* taker);

// The calling thread's id, which names its block and goes with its messages to the daemon.
std::uint32_t threadId();

// Whether the calling thread has its block; releases it, when it has one.
bool threadBlockKept();
void releaseThreadBlock();

// The bound of every wait above: 10 minutes unless set. Thread-safe.
std::chrono::milliseconds daemonWaitBound();
void setDaemonWaitBound(std::chrono::milliseconds bound);

}  // namespace merl::request
