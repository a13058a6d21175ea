#pragma once
// The IPC channel of a host server: one server end (the daemon's thread of the server's host
// connection) and one client end at a time, meeting in named objects named after the server.
// A client writes a request into the channel's shared memory, wakes the server and waits until
// the server's handler has answered in the same memory.
//
// Names are 1 to 8 characters, the first not a blank. The operations of a server end run on the
// thread that opened it (its mutexes belong to that thread). Those of a client end may run on any
// thread of its process, one at a time: the end holds the channel until it is closed or its
// process ends, also after the thread that opened it has ended. IpcServerBusy runs anywhere. Every
// function returns 0 or an error code (IpcError) unless it says otherwise; the last error and a
// text describing it are kept in the channel for diagnosis.
//
// A transaction is handed over through a flag in the shared memory and one wake-up each way; the
// one-client rule is the server lock, a robust named mutex. Waits of a client for the server (its
// open, each transaction) end after 10 minutes as that step's failure, and sooner when the server
// end is found gone; only the server's wait for its next request has no bound. A client end whose
// transaction passed the bound has gone for the server (which ends the exchange as for a closed
// client) and refuses every later transaction with 33; only IpcClose is left to it.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "platform/ktxcglob/ktxcglob_api.h"

// One open end of a channel; made by IpcOpen, freed by IpcClose.
struct IpcChannel;

// The head of every channel's control block: the only part its users may read.
struct IpcChannelHead {
  std::uint8_t mode;  // 1 client end, 2 server end
  std::uint8_t unused[3];
  std::int32_t lastError;
  char name[16];  // the server name, NUL-terminated
};
static_assert(offsetof(IpcChannelHead, mode) == 0);
static_assert(offsetof(IpcChannelHead, lastError) == 4);
static_assert(offsetof(IpcChannelHead, name) == 8);
static_assert(sizeof(IpcChannelHead) == 24);

enum IpcMode { kIpcClient = 1, kIpcServer = 2 };

enum IpcRequestCode : std::uint32_t {
  kIpcRequestNone = 1,  // request data in, reply data out, in one transaction
  kIpcRequestPing = 2,  // answered by the serve loop itself
  kIpcRequestShutdown = 3,
  kIpcRequestWrite = 4,      // data of a record that goes on
  kIpcRequestWriteDone = 5,  // data that ends the record
  kIpcRequestRead = 6,       // the next piece of the answer, up to the offered room
};

enum IpcReplyCode : std::uint32_t {
  kIpcReplyNone = 256,
  kIpcReplyError = 257,
  kIpcReplyPing = 258,
  kIpcReplyShutdown = 259,  // the serve loop has ended
  kIpcReplyMore = 260,
  kIpcReplyDone = 261,
};

enum IpcError {
  kIpcOk = 0,
  kIpcNoMemory = 1,
  kIpcBadArgument = 2,   // null pointer, invalid name, mode or request, length out of range
  kIpcObjectFailed = 3,  // creating or opening a named event or mutex
  kIpcNoServer = 4,      // IpcServerBusy: no server lock of that name
  kIpcCloseFailed = 7,
  kIpcMutexWaitFailed = 8,  // also: abandoned by an ended holder, the server end is gone
  kIpcMutexReleaseFailed = 9,
  kIpcEventSetFailed = 10,
  kIpcEventWaitFailed = 11,
  kIpcEventResetFailed = 12,
  kIpcServerMappingFailed = 13,
  kIpcClientMappingFailed = 14,  // also: no server end of that name
  kIpcUnmapFailed = 15,
  kIpcUnexpectedReply = 32,
  kIpcClientGaveUp = 33,  // a transaction of this client end passed its bound: the end is spent
};

// The size of the data area: the most one transaction carries each way.
inline constexpr int kIpcDataSize = 65536;

// Called by the serve loop for every request but ping, on the loop's thread. On entry `code` is
// the request and `length` the request's byte count in `data` (for Read: the room for the reply;
// for Shutdown: 0). The handler reads the request in `data`, writes its reply there, sets
// `length` (0 to kIpcDataSize) and `code` to the reply it wants and returns nonzero; a zero
// return means it set neither.
using IpcRequestHandler = int (*)(IpcChannel* channel, unsigned char* data, int* length, int* code);
// Called by the serve loop, on its thread, when the client end that used the channel has gone:
// closed, ended (killed) or given up on a transaction. It ends whatever that client left half
// done, so that the next client starts afresh; the next client's open waits for it. Zero ends the
// loop (result 0).
using IpcClientGoneHandler = int (*)(IpcChannel* channel);
// Called by the serve loop, on its thread, after a reply has been handed back and before the
// next request has come: work the next request will likely want (reading ahead of it) is done
// while the client takes the reply. The next request waits until it returns, so it must not wait
// for the client; what it finds out (a failure too) it leaves for the handler to report.
using IpcIdleHandler = void (*)(IpcChannel* channel);
// Called by the serve loop, on its thread, whenever its wait for the next request has run a
// slice without news: nonzero when what the server end stands for has gone (the connection it
// relays to has closed or broken), which ends the loop (result 0) at once, whoever holds the
// channel.
using IpcServerGoneProbe = int (*)(IpcChannel* channel);
struct IpcHandlerRecord {
  IpcRequestHandler handler;
  IpcClientGoneHandler clientGone = nullptr;  // none: nothing to end
  IpcIdleHandler idle = nullptr;              // none: the loop waits at once
  IpcServerGoneProbe serverGone = nullptr;    // none: the loop serves until shut down
};

extern "C" {

// Mode 1 opens the client end: waits while another client holds the channel, then holds it until
// IpcClose. A client that ended holding it leaves it to the next open, once the server end has
// ended that client's exchange. Mode 2 makes the server end. Null on failure, with *error set (14
// when no server end of that name exists).
KTXCGLOB_API IpcChannel* IpcOpen(const char* name, int mode, int* error);
// Closes either end and frees it; a server end first tells waiting clients it has gone. 2 for a
// null channel or an unknown mode (nothing is freed).
KTXCGLOB_API int IpcClose(IpcChannel* channel);

// The server's loop: one request after another, each handed to the record's handler, until a
// transaction ends with the reply Shutdown (0) or an object operation fails (its code).
KTXCGLOB_API int IpcServe(IpcChannel* channel, const IpcHandlerRecord* record);
// One caller-owned pointer per end, for the handler to find its context.
KTXCGLOB_API void IpcSetUserData(IpcChannel* channel, void* data);
KTXCGLOB_API void* IpcGetUserData(IpcChannel* channel);

// Adds `*length` bytes (0 to 65,536) to the record being written. Flag 1 or 4: more of the record
// follows; flag 2 or 5: this ends it. Sends 32,760-byte Write blocks while more than that waits,
// and with flag 2 or 5 the rest as Write-Done. On return *flag holds the reply to the last
// transaction made (so the variable cannot be passed again unchanged); a block answered
// Shutdown stops the sending with result 0. 32 for a reply other than Error, Shutdown, More or
// Done; on any failure *length is 0.
KTXCGLOB_API int IpcWrite(IpcChannel* channel, const void* data, int* length, int* flag);
// Asks for the next piece of the answer into `buffer` with room *length (0 to 65,536): *length
// becomes the bytes placed (a longer reply is cut), *reply the reply (256 and result 32 for one
// other than Error, Shutdown, More or Done).
KTXCGLOB_API int IpcRead(IpcChannel* channel, void* buffer, int* length, int* reply);
// Asks the server end to end its loop; 32 unless it answers Shutdown.
KTXCGLOB_API int IpcShutdown(IpcChannel* channel);
// Whether a client holds the channel `name`: *busy 1 when its server lock cannot be had within
// 100 ms. 4 when no server end of that name exists, 2 for an invalid name.
KTXCGLOB_API int IpcServerBusy(const char* name, int* busy);

}  // extern "C"

namespace merl {

// The server name kept in the channel's head (empty for a null channel); bounded by its field.
inline std::string_view ipcChannelName(const IpcChannel* channel) {
  if (channel == nullptr) return {};
  const auto* head = reinterpret_cast<const IpcChannelHead*>(channel);
  return {head->name, ::strnlen(head->name, sizeof head->name)};
}

}  // namespace merl
