// Both ends of the channel: opening, closing, the client's transaction and the server's loop.

#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <type_traits>

#include "platform/ktxcglob/ipc_control_block.h"
#include "platform/ktxcglob/ipc_dispatch.h"
#include "platform/ktxcglob/shared_data.h"
#include "platform/named/futex_word.h"
#include "platform/named/named_wait_deadline.h"

static_assert(std::is_standard_layout_v<IpcChannel>, "users read the head through the handle");

namespace merl::ipc {

namespace {

using named::WaitResult;
using namespace std::chrono_literals;

std::atomic<long long> boundMs{std::chrono::milliseconds(10min).count()};

constexpr const char* kObjectSuffixes[kObjectCount] = {".mem", ".sr", ".srq", ".sl",
                                                       ".m1",  ".m2", ".m3"};

// Records a failure in the channel: its code, its text and the system's error number.
template <class... Args>
int fail(IpcChannel& channel, int code, const char* format, Args... args) {
  channel.systemError = static_cast<std::uint32_t>(errno);
  std::snprintf(channel.errorText, sizeof channel.errorText, format, args...);
  channel.head.lastError = code;
  return code;
}

int operationFailed(IpcChannel& channel, int code, const char* operation, ObjectIndex object) {
  return fail(channel, code, "%s error for %s", operation, channel.objectNames[object]);
}

named::NamedMutex& mutexOf(IpcChannel& channel, ObjectIndex object) {
  switch (object) {
    case kServerLock:
      return channel.serverLock;
    case kSyncM1:
      return channel.syncM1;
    case kSyncM2:
      return channel.syncM2;
    default:
      return channel.syncM3;
  }
}

std::atomic_ref<std::uint32_t> trailerField(IpcChannel& channel, std::size_t offset) {
  auto* at = reinterpret_cast<std::uint32_t*>(
      reinterpret_cast<unsigned char*>(channel.view.data()) + kTrailerOffset + offset);
  return std::atomic_ref<std::uint32_t>(*at);
}

std::atomic_ref<std::uint32_t> turnOf(IpcChannel& channel) {
  return trailerField(channel, offsetof(IpcTrailer, turn));
}

std::uint32_t* turnWord(IpcChannel& channel) {
  return reinterpret_cast<std::uint32_t*>(reinterpret_cast<unsigned char*>(channel.view.data()) +
                                          kTrailerOffset + offsetof(IpcTrailer, turn));
}

std::atomic_ref<std::uint32_t> sleepersOf(IpcChannel& channel) {
  return trailerField(channel, offsetof(IpcTrailer, sleepers));
}

// Wakes the ends asleep on the turn, after it changed: the system call only when one sleeps. The
// change and the count are ordered against the sleeper's count and look (sleepOnTurn), so either
// the waker sees the sleeper or the sleeper sees the change.
void wakeSleepers(IpcChannel& channel) {
  if (sleepersOf(channel).load(std::memory_order_seq_cst) != 0)
    named::futexWakeAll(turnWord(channel));
}

// Hands the move to the other end and wakes it.
void setTurn(IpcChannel& channel, std::uint32_t turn) {
  turnOf(channel).store(turn, std::memory_order_seq_cst);
  wakeSleepers(channel);
}

// Sleeps while the turn is `seen`, until `deadline`, counted among the sleepers. As
// named::futexWait: kSignaled when the turn may have changed.
named::WaitResult sleepOnTurn(IpcChannel& channel, std::uint32_t seen, const timespec* deadline) {
  sleepersOf(channel).fetch_add(1, std::memory_order_seq_cst);
  const named::WaitResult woken = named::futexWait(turnWord(channel), seen, deadline);
  sleepersOf(channel).fetch_sub(1, std::memory_order_seq_cst);
  return woken;
}

bool serverEndClosedFlag(IpcChannel& channel) {
  return trailerField(channel, offsetof(IpcTrailer, closed)).load(std::memory_order_acquire) != 0;
}

// Whether another thread, of this process or another, holds the mutex: a holder that ended has
// left it abandoned, and the probe that sees so gives it back at once.
bool heldByAnother(named::NamedMutex& mutex) {
  const WaitResult probe = mutex.wait(std::chrono::milliseconds(0));
  if (probe == WaitResult::kSignaled || probe == WaitResult::kAbandoned) mutex.release();
  return probe == WaitResult::kTimeout;
}

// Whether a server end serves the channel: it has not closed and the thread that serves it still
// holds Sync M2 (the end of the thread or its process shows at once, a process not yet reaped
// included). A probe of the mutex: made only where a wait has run a slice without news.
bool serverEndAlive(IpcChannel& channel) {
  return !serverEndClosedFlag(channel) && heldByAnother(channel.syncM2);
}

int serverEndClosed(IpcChannel& channel) {
  errno = ESRCH;
  return fail(channel, kIpcMutexWaitFailed, "Server end closed for %s",
              channel.objectNames[kMemory]);
}

using Clock = std::chrono::steady_clock;

// The absolute deadline of one slice of a wait that must end by `end`.
timespec sliceDeadline(Clock::time_point end) {
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(end - Clock::now());
  return named::monotonicDeadline(
      std::clamp(left, std::chrono::milliseconds(0), std::chrono::milliseconds(kLivenessSlice)));
}

// A client's wait, within the bound, until the turn is one that `done` accepts. 0, or 8 when the
// server end is found gone or the bound passes first (the error text says which).
template <class Done>
int clientWait(IpcChannel& channel, Done done, const char* waitingFor) {
  const Clock::time_point end = Clock::now() + waitBound();
  for (;;) {
    const std::uint32_t turn = turnOf(channel).load(std::memory_order_acquire);
    if (done(turn)) return kIpcOk;
    if (serverEndClosedFlag(channel)) return serverEndClosed(channel);
    const timespec deadline = sliceDeadline(end);
    const named::WaitResult woken = sleepOnTurn(channel, turn, &deadline);
    if (woken == named::WaitResult::kFailed)
      return fail(channel, kIpcMutexWaitFailed, "Wait for %s failed on %s", waitingFor,
                  channel.objectNames[kMemory]);
    if (woken != named::WaitResult::kTimeout) continue;
    if (!serverEndAlive(channel)) return serverEndClosed(channel);
    if (Clock::now() >= end) {
      errno = ETIMEDOUT;
      return fail(channel, kIpcMutexWaitFailed, "No %s within the bound on %s", waitingFor,
                  channel.objectNames[kMemory]);
    }
  }
}

IpcHeader sharedHeader(IpcChannel& channel) {
  IpcHeader header;
  std::memcpy(&header, channel.view.data(), sizeof header);
  return header;
}

void putSharedHeader(IpcChannel& channel, const IpcHeader& header) {
  std::memcpy(channel.view.data(), &header, sizeof header);
}

template <class Object>
int makeObject(IpcChannel& channel, Object& object, ObjectIndex index, bool create) {
  std::error_code ec;
  const char* name = channel.objectNames[index];
  object = create ? Object::create(name, ec) : Object::open(name, ec);
  if (!ec) return kIpcOk;
  errno = ec.value();
  return fail(channel, kIpcObjectFailed, create ? "Unable to create %s." : "Unable to open %s.",
              name);
}

int makeObjects(IpcChannel& channel, bool create) {
  int rc = kIpcOk;
  if (rc == kIpcOk) rc = makeObject(channel, channel.serverReady, kServerReady, create);
  if (rc == kIpcOk) rc = makeObject(channel, channel.serverRequest, kServerRequest, create);
  for (ObjectIndex index : {kServerLock, kSyncM1, kSyncM2, kSyncM3})
    if (rc == kIpcOk) rc = makeObject(channel, mutexOf(channel, index), index, create);
  return rc;
}

int mapMemory(IpcChannel& channel, bool create) {
  std::error_code ec;
  const char* name = channel.objectNames[kMemory];
  const int code = create ? kIpcServerMappingFailed : kIpcClientMappingFailed;
  channel.mapping = create ? named::NamedFileMapping::create(name, kMappingSize, ec)
                           : named::NamedFileMapping::open(name, ec);
  if (!ec) channel.view = channel.mapping.mapView(ec);
  if (ec) {
    errno = ec.value();
    return fail(channel, code,
                create ? "Can't create shared memory file mapping %s"
                       : "Can't open shared memory file mapping %s",
                name);
  }
  // Not the channel's layout: never read or write past what is there.
  if (channel.view.size() < kMappingSize) {
    errno = EBADMSG;
    return fail(channel, code,
                create ? "Can't get pointer to shared memory %s"
                       : "Can't get pointer to shared memory object %s",
                name);
  }
  return kIpcOk;
}

int openServerEnd(IpcChannel& channel) {
  int rc = makeObjects(channel, true);
  if (rc == kIpcOk) rc = mapMemory(channel, true);
  if (rc != kIpcOk) return rc;
  // Held as long as the end serves: clients see its end by this mutex. One left by a server end
  // that crashed is ours all the same.
  if (WaitResult held = channel.syncM2.wait(waitBound());
      held != WaitResult::kSignaled && held != WaitResult::kAbandoned)
    return operationFailed(channel, kIpcMutexWaitFailed, "Mutex request", kSyncM2);
  // A request or client left by an earlier server end is nobody's now.
  channel.serverRequest.reset();
  trailerField(channel, offsetof(IpcTrailer, serverPid))
      .store(static_cast<std::uint32_t>(::getpid()));
  turnOf(channel).store(kTurnIdle);
  trailerField(channel, offsetof(IpcTrailer, closed)).store(0);
  if (!channel.serverReady.set())
    return operationFailed(channel, kIpcEventSetFailed, "Event signal or post", kServerReady);
  return kIpcOk;
}

int noServerEnd(IpcChannel& channel) {
  errno = ESRCH;
  return fail(channel, kIpcClientMappingFailed, "Can't open shared memory file mapping %s",
              channel.objectNames[kMemory]);
}

// The end of a client end's use of the channel: the server is told to end what it left half
// done.
void clientGone(IpcChannel& channel) {
  turnOf(channel).exchange(kTurnClientGone, std::memory_order_seq_cst);
  wakeSleepers(channel);
}

std::atomic_ref<std::uint32_t> clientPidOf(IpcChannel& channel) {
  return trailerField(channel, offsetof(IpcTrailer, clientPid));
}

int openClientEnd(IpcChannel& channel) {
  int rc = mapMemory(channel, false);
  if (rc == kIpcOk) rc = makeObjects(channel, false);
  if (rc != kIpcOk) return rc;
  // Another client's hold: wait for it. A lock left by a client that ended is ours all the same.
  WaitResult lock = channel.serverLock.wait(waitBound());
  if (lock != WaitResult::kSignaled && lock != WaitResult::kAbandoned)
    return operationFailed(channel, kIpcMutexWaitFailed, "Mutex request", kServerLock);
  if (channel.serverReady.wait(waitBound()) != WaitResult::kSignaled)
    return operationFailed(channel, kIpcEventWaitFailed, "Event wait", kServerReady);
  // Ready is set once more when the server end closes: a closed or ended server serves nobody.
  if (!serverEndAlive(channel)) return noServerEnd(channel);
  // The last holder ended without closing, perhaps in the middle of a transaction.
  if (lock == WaitResult::kAbandoned) clientGone(channel);
  // The server first ends what the last client left; then the channel is ours.
  rc = clientWait(
      channel, [](std::uint32_t turn) { return turn == kTurnIdle || turn == kTurnReply; },
      "the end of the last client's exchange");
  if (rc != kIpcOk) return serverEndAlive(channel) ? rc : noServerEnd(channel);
  // Held as long as this end holds the channel: the server sees its end by this mutex.
  if (WaitResult held = channel.syncM1.wait(waitBound());
      held != WaitResult::kSignaled && held != WaitResult::kAbandoned)
    return operationFailed(channel, kIpcMutexWaitFailed, "Mutex request", kSyncM1);
  clientPidOf(channel).store(static_cast<std::uint32_t>(::getpid()), std::memory_order_release);
  return kIpcOk;
}

// Tells clients, waiting or to come, that nobody serves the channel any more.
void markServerEnded(IpcChannel& channel) {
  trailerField(channel, offsetof(IpcTrailer, closed)).store(1, std::memory_order_release);
  named::futexWakeAll(turnWord(channel));
}

// Releases what the end may hold, tells clients that a server end has gone, and drops every
// object. Outcomes are not looked at.
void closeObjects(IpcChannel& channel) {
  if (channel.head.mode == kIpcServer && channel.serverReady.valid()) {
    // Only the end that serves marks the channel closed, not one that failed to take over.
    if (channel.view.valid() && trailerField(channel, offsetof(IpcTrailer, serverPid)).load() ==
                                    static_cast<std::uint32_t>(::getpid()))
      markServerEnded(channel);
    channel.serverReady.set();
  }
  for (ObjectIndex index : {kServerLock, kSyncM1, kSyncM2, kSyncM3})
    if (mutexOf(channel, index).valid()) mutexOf(channel, index).release();
  channel.view.close();
  channel.mapping.close();
  channel.serverReady.close();
  channel.serverRequest.close();
  for (ObjectIndex index : {kServerLock, kSyncM1, kSyncM2, kSyncM3})
    mutexOf(channel, index).close();
}

}  // namespace

bool validChannelName(const char* name) {
  if (name == nullptr || name[0] == '\0' || name[0] == ' ') return false;
  return ::strnlen(name, kMaxNameLength + 1) <= kMaxNameLength;
}

std::chrono::milliseconds waitBound() { return std::chrono::milliseconds(boundMs.load()); }

void setWaitBound(std::chrono::milliseconds bound) { boundMs.store(bound.count()); }

unsigned char* dataArea(IpcChannel& channel) {
  return reinterpret_cast<unsigned char*>(channel.view.data()) + kHeaderSize;
}

int IpcTransact(IpcChannel* channel, unsigned char* buffer, std::size_t replyRoom) {
  if (channel == nullptr || channel->head.mode != kIpcClient) return kIpcBadArgument;
  IpcChannel& ch = *channel;
  if (ch.givenUp) {
    errno = ETIMEDOUT;
    return fail(ch, kIpcClientGaveUp, "Client end of %s gave up on a transaction",
                ch.objectNames[kMemory]);
  }
  if (buffer != nullptr && ch.header.sendLength != 0) {
    if (ch.header.sendLength > kDataSize) {
      ch.head.lastError = kIpcBadArgument;
      return kIpcBadArgument;
    }
    std::memcpy(dataArea(ch), buffer, ch.header.sendLength);
  } else {
    ch.header.sendLength = 0;
  }
  // Nobody would answer.
  if (serverEndClosedFlag(ch)) return serverEndClosed(ch);
  putSharedHeader(ch, ch.header);
  setTurn(ch, kTurnRequest);
  if (int rc = clientWait(
          ch, [](std::uint32_t turn) { return turn != kTurnRequest; }, "the reply");
      rc != kIpcOk) {
    // A server that is still answering writes into the data area; this end leaves the exchange
    // to it as a client that has gone, and takes no later reply for its own.
    if (ch.systemError == ETIMEDOUT) {
      ch.givenUp = true;
      clientGone(ch);
    }
    return rc;
  }
  // Only a client gives the turn away from a request, and this one holds the channel.
  if (turnOf(ch).load(std::memory_order_acquire) != kTurnReply) return serverEndClosed(ch);
  ch.header = sharedHeader(ch);
  if (buffer != nullptr) {
    std::size_t length = std::min<std::size_t>({ch.header.receiveLength, replyRoom, kDataSize});
    std::memcpy(buffer, dataArea(ch), length);
  } else {
    ch.header.receiveLength = 0;
  }
  ch.head.lastError = kIpcOk;
  return kIpcOk;
}

}  // namespace merl::ipc

using namespace merl::ipc;

IpcChannel* IpcOpen(const char* name, int mode, int* error) {
  int ignored = 0;
  int& err = error != nullptr ? *error : ignored;
  err = kIpcOk;
  auto* channel = new (std::nothrow) IpcChannel{};
  if (channel == nullptr) {
    err = kIpcNoMemory;
    return nullptr;
  }
  if (!validChannelName(name) || (mode != kIpcClient && mode != kIpcServer)) {
    err = kIpcBadArgument;
    delete channel;
    return nullptr;
  }
  std::memcpy(channel->head.name, name, ::strlen(name));
  for (int i = 0; i < kObjectCount; ++i)
    std::snprintf(channel->objectNames[i], sizeof channel->objectNames[i], "%s%s", name,
                  kObjectSuffixes[i]);
  channel->head.mode = static_cast<std::uint8_t>(mode);
  int rc = mode == kIpcServer ? openServerEnd(*channel) : openClientEnd(*channel);
  if (rc != kIpcOk) {
    err = rc;
    closeObjects(*channel);
    delete channel;
    return nullptr;
  }
  return channel;
}

int IpcClose(IpcChannel* channel) {
  if (channel == nullptr) return kIpcBadArgument;
  switch (channel->head.mode) {
    case kIpcClient:
      clientPidOf(*channel).store(0, std::memory_order_release);
      clientGone(*channel);
      channel->syncM1.release();
      channel->serverLock.release();
      break;
    case kIpcServer:
      channel->syncM2.release();
      break;
    default:
      channel->head.lastError = kIpcBadArgument;
      return kIpcBadArgument;
  }
  closeObjects(*channel);
  delete channel;
  return kIpcOk;
}

namespace merl::ipc {
namespace {

// Whether the process `pid` has ended, a process not yet reaped included.
bool processEnded(std::uint32_t pid) {
  const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, static_cast<pid_t>(pid), 0));
  // Without pidfds, a process not yet reaped counts as living.
  if (pidfd < 0) return errno == ESRCH || !processExists(pid);
  pollfd ended{pidfd, POLLIN, 0};
  const bool gone = ::poll(&ended, 1, 0) == 1;
  ::close(pidfd);
  return gone;
}

// Whether the client that held the channel has ended without closing it: no thread holds its
// Sync M1 and its process has ended (another of its threads may still use an end whose opening
// thread has ended). An end that ended before it could say its process counts by the mutex
// alone. Looked at only when the server's wait has run a slice without news.
bool holderEnded(IpcChannel& channel) {
  const WaitResult probe = channel.syncM1.wait(std::chrono::milliseconds(0));
  if (probe != WaitResult::kSignaled && probe != WaitResult::kAbandoned) return false;
  channel.syncM1.release();
  std::uint32_t pid = clientPidOf(channel).load(std::memory_order_acquire);
  if (pid == 0) return probe == WaitResult::kAbandoned;
  // Told once: the next client's open sets its own process.
  return processEnded(pid) &&
         clientPidOf(channel).compare_exchange_strong(pid, 0, std::memory_order_acq_rel);
}

// One request: dispatched to the handler in place, then the reply handed back. True when the
// loop ends after it.
bool serveRequest(IpcChannel& ch, const IpcHandlerRecord& record) {
  ch.header = sharedHeader(ch);
  const bool last = dispatchRequest(ch.header, dataArea(ch), &ch, record.handler);
  putSharedHeader(ch, ch.header);
  // A client that went away meanwhile has made the turn kClientGone: it stays for the loop.
  std::uint32_t expected = kTurnRequest;
  if (turnOf(ch).compare_exchange_strong(expected, kTurnReply, std::memory_order_seq_cst))
    wakeSleepers(ch);
  return last;
}

int serveLoop(IpcChannel& ch, const IpcHandlerRecord& record) {
  for (;;) {
    const std::uint32_t turn = turnOf(ch).load(std::memory_order_acquire);
    if (turn == kTurnRequest) {
      if (serveRequest(ch, record)) return kIpcOk;
      // Ahead of the next request, unless it has come already.
      if (record.idle != nullptr && turnOf(ch).load(std::memory_order_acquire) == kTurnReply)
        record.idle(&ch);
      continue;
    }
    if (turn == kTurnClientGone) {
      if (record.clientGone != nullptr && record.clientGone(&ch) == 0) return kIpcOk;
      std::uint32_t gone = kTurnClientGone;
      if (turnOf(ch).compare_exchange_strong(gone, kTurnIdle, std::memory_order_seq_cst))
        wakeSleepers(ch);
      continue;
    }
    // Idle: no bound on the wait for the next request, but every slice without news looks
    // whether what the end serves and the client that holds the channel still exist.
    const timespec deadline = named::monotonicDeadline(kLivenessSlice);
    const named::WaitResult woken = sleepOnTurn(ch, turn, &deadline);
    if (woken == named::WaitResult::kFailed)
      return operationFailed(ch, kIpcEventWaitFailed, "Event wait", kServerRequest);
    if (woken != named::WaitResult::kTimeout) continue;
    if (record.serverGone != nullptr && record.serverGone(&ch) != 0) return kIpcOk;
    if (holderEnded(ch)) {
      std::uint32_t seen = turn;
      turnOf(ch).compare_exchange_strong(seen, kTurnClientGone, std::memory_order_acq_rel);
    }
  }
}

}  // namespace
}  // namespace merl::ipc

int IpcServe(IpcChannel* channel, const IpcHandlerRecord* record) {
  if (channel == nullptr || record == nullptr || record->handler == nullptr ||
      channel->head.mode != kIpcServer)
    return kIpcBadArgument;
  IpcChannel& ch = *channel;
  trailerField(ch, offsetof(IpcTrailer, closed)).store(0, std::memory_order_release);
  const int rc = serveLoop(ch, *record);
  // Clients waiting for a reply or to come learn at once that nobody serves.
  markServerEnded(ch);
  ch.head.lastError = rc;
  return rc;
}

void IpcSetUserData(IpcChannel* channel, void* data) {
  if (channel != nullptr) channel->userData = data;
}

void* IpcGetUserData(IpcChannel* channel) {
  return channel == nullptr ? nullptr : channel->userData;
}
