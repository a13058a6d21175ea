#pragma once
// Inside the channel module: the layout of the channel's shared memory, the control block of one
// open end, and the pieces the channel calls are made of.

#include <chrono>
#include <cstddef>
#include <cstdint>

#include "platform/ktxcglob/ipc_channel.h"
#include "platform/named/named_event.h"
#include "platform/named/named_file_mapping.h"
#include "platform/named/named_mutex.h"

namespace merl::ipc {

// The head of the shared memory, integers in the machine's order.
struct IpcHeader {
  std::uint32_t request;        // IpcRequestCode, written by the client
  std::uint32_t reply;          // IpcReplyCode, written by the server
  std::uint32_t sendLength;     // request bytes; for Write, what the server took
  std::uint32_t receiveLength;  // Read: the room offered; in the reply: the reply bytes
  std::uint32_t detail;         // 2: the server did not know the request
};
static_assert(sizeof(IpcHeader) == 20);

inline constexpr std::size_t kHeaderSize = sizeof(IpcHeader);
inline constexpr std::size_t kDataSize = kIpcDataSize;
// The most one Write or Write-Done transaction of IpcWrite carries.
inline constexpr std::size_t kBlockSize = 32760;

// Behind the header and the data area: the hand-over of a transaction and the two ends' state.
// Each field is read and written as one atomic 32-bit value.
struct IpcTrailer {
  std::uint32_t serverPid;  // the server end's process, set when it opens
  std::uint32_t closed;     // 1 once the server end has left its loop or closed
  std::uint32_t turn;       // whose move it is (IpcTurn); the futex both ends sleep on
  std::uint32_t sleepers;   // ends asleep on the turn: a change of turn wakes them only if any
  std::uint32_t clientPid;  // the process of the client end that holds the channel; 0 once closed
};

// A transaction: the client writes its request and sets kRequest; the server answers in place
// and sets kReply. A client end that goes (closes, ends, gives up on a transaction) sets
// kClientGone; the server then ends what that client left half done and sets kIdle, which the
// next client's open waits for. The data area belongs to the server only while kRequest holds.
enum IpcTurn : std::uint32_t {
  kTurnIdle = 0,
  kTurnRequest = 1,
  kTurnReply = 2,
  kTurnClientGone = 3
};

inline constexpr std::size_t kTrailerOffset = kHeaderSize + kDataSize;
inline constexpr std::size_t kMappingSize = kTrailerOffset + sizeof(IpcTrailer);

// The seven named objects of a channel, in the order of their names in the control block. The
// server end holds Sync M2 and a client end Sync M1 for as long as they are open: each sees the
// other's end (a crash too) by the mutex's owner. A client end may outlive the thread that
// opened it (its process goes on using it from other threads), so the server counts a client
// whose Sync M1 nobody holds as gone only once its process has ended too. Server Request and
// Sync M3 keep their names but carry no transaction.
enum ObjectIndex { kMemory, kServerReady, kServerRequest, kServerLock, kSyncM1, kSyncM2, kSyncM3 };
inline constexpr int kObjectCount = 7;

}  // namespace merl::ipc

// One open end. The head comes first: users read the name from it.
struct IpcChannel {
  IpcChannelHead head;
  char objectNames[merl::ipc::kObjectCount][32];
  char errorText[256];  // the last failure, for diagnosis
  void* userData;
  merl::ipc::IpcHeader header;  // this end's copy
  std::uint32_t systemError;    // errno of the last failed call
  // A client end whose transaction passed the bound: the server may still be answering it into
  // the data area, so the end makes no more transactions.
  bool givenUp;
  merl::named::NamedEvent serverReady;
  merl::named::NamedEvent serverRequest;
  merl::named::NamedMutex serverLock;
  merl::named::NamedMutex syncM1;
  merl::named::NamedMutex syncM2;
  merl::named::NamedMutex syncM3;
  merl::named::NamedFileMapping mapping;
  merl::named::MappedView view;
  // The record being written by a client: at most one block waits between calls, and one call
  // adds at most one data area's worth.
  std::size_t pending;
  unsigned char writeBuffer[merl::ipc::kBlockSize + merl::ipc::kDataSize];
};

namespace merl::ipc {

// The bound of every wait but the server's wait for its next request (10 minutes unless a test
// sets another). Within it, each end sleeps at most kLivenessSlice at a time and then looks
// whether its peer still exists.
std::chrono::milliseconds waitBound();
inline constexpr std::chrono::milliseconds kLivenessSlice{250};
void setWaitBound(std::chrono::milliseconds bound);

inline constexpr std::size_t kMaxNameLength = 8;

// A channel name: 1 to 8 characters, the first not a blank.
bool validChannelName(const char* name);

// The data area in the channel's shared memory.
unsigned char* dataArea(IpcChannel& channel);

// One client transaction: the request in `channel.header` (and, when `buffer` is given and the
// send length is not 0, that many bytes of it) goes to the server; the reply header comes back
// into `channel.header` and at most `replyRoom` bytes of the reply data into `buffer`. 0, or the
// code of the step that failed (8 as well when the server end has closed or ended).
int IpcTransact(IpcChannel* channel, unsigned char* buffer, std::size_t replyRoom);

}  // namespace merl::ipc
