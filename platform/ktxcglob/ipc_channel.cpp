// Both ends of the channel: opening, closing, the client's transaction and the server's loop.

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <type_traits>

#include "platform/ktxcglob/ipc_control_block.h"
#include "platform/ktxcglob/ipc_dispatch.h"
#include "platform/ktxcglob/shared_data.h"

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

// Takes a mutex, waiting at most the bound. Only a plain success counts: a mutex whose holder
// ended is owned now but reported as a failure, as is a wait that ran out.
int take(IpcChannel& channel, named::NamedMutex& mutex, ObjectIndex object) {
  if (mutex.wait(waitBound()) == WaitResult::kSignaled) return kIpcOk;
  return operationFailed(channel, kIpcMutexWaitFailed, "Mutex request", object);
}

int release(IpcChannel& channel, named::NamedMutex& mutex, ObjectIndex object) {
  if (mutex.release()) return kIpcOk;
  return operationFailed(channel, kIpcMutexReleaseFailed, "Mutex release", object);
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

// One relay: alternately take and release, stopping at the first step that fails.
int relay(IpcChannel& channel, std::initializer_list<std::pair<bool, ObjectIndex>> steps) {
  for (auto [taking, object] : steps) {
    named::NamedMutex& mutex = mutexOf(channel, object);
    int rc = taking ? take(channel, mutex, object) : release(channel, mutex, object);
    if (rc != kIpcOk) return rc;
  }
  return kIpcOk;
}

std::atomic_ref<std::uint32_t> trailerField(IpcChannel& channel, std::size_t offset) {
  auto* at = reinterpret_cast<std::uint32_t*>(
      reinterpret_cast<unsigned char*>(channel.view.data()) + kTrailerOffset + offset);
  return std::atomic_ref<std::uint32_t>(*at);
}

// Whether a server end serves the channel: it has not closed and its process exists.
bool serverEndAlive(IpcChannel& channel) {
  return trailerField(channel, offsetof(IpcTrailer, closed)).load() == 0 &&
         processExists(trailerField(channel, offsetof(IpcTrailer, serverPid)).load());
}

int serverEndClosed(IpcChannel& channel) {
  errno = ESRCH;
  return fail(channel, kIpcMutexWaitFailed, "Server end closed for %s",
              channel.objectNames[kMemory]);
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
  if (rc == kIpcOk) rc = take(channel, channel.syncM2, kSyncM2);
  if (rc != kIpcOk) return rc;
  // A request left by a client of an earlier server end is nobody's now.
  channel.serverRequest.reset();
  trailerField(channel, offsetof(IpcTrailer, serverPid))
      .store(static_cast<std::uint32_t>(::getpid()));
  trailerField(channel, offsetof(IpcTrailer, closed)).store(0);
  if (!channel.serverReady.set())
    return operationFailed(channel, kIpcEventSetFailed, "Event signal or post", kServerReady);
  return kIpcOk;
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
  if (!serverEndAlive(channel)) {
    errno = ESRCH;
    return fail(channel, kIpcClientMappingFailed, "Can't open shared memory file mapping %s",
                channel.objectNames[kMemory]);
  }
  return take(channel, channel.syncM1, kSyncM1);
}

// Releases what the end may hold, tells clients that a server end has gone, and drops every
// object. Outcomes are not looked at.
void closeObjects(IpcChannel& channel) {
  if (channel.head.mode == kIpcServer && channel.serverReady.valid()) {
    // Only the end that serves marks the channel closed, not one that failed to take over.
    if (channel.view.valid() && trailerField(channel, offsetof(IpcTrailer, serverPid)).load() ==
                                    static_cast<std::uint32_t>(::getpid()))
      trailerField(channel, offsetof(IpcTrailer, closed)).store(1);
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
  if (buffer != nullptr && ch.header.sendLength != 0) {
    if (ch.header.sendLength > kDataSize) {
      ch.head.lastError = kIpcBadArgument;
      return kIpcBadArgument;
    }
    std::memcpy(dataArea(ch), buffer, ch.header.sendLength);
  } else {
    ch.header.sendLength = 0;
  }
  // Every answer carries a reply code: one still 0 after the relay was never answered.
  ch.header.reply = 0;
  putSharedHeader(ch, ch.header);
  // Nobody would answer: the relay would wait on mutexes nobody releases.
  if (!serverEndAlive(ch)) return serverEndClosed(ch);
  if (!ch.serverRequest.set())
    return operationFailed(ch, kIpcEventSetFailed, "Event signal or post", kServerRequest);
  int rc = relay(ch, {{true, kSyncM2},
                      {false, kSyncM1},
                      {true, kSyncM3},
                      {false, kSyncM2},
                      {true, kSyncM1},
                      {false, kSyncM3}});
  if (rc != kIpcOk) return rc;
  ch.header = sharedHeader(ch);
  // The server end closed between our look and our signal; the relay ran through the mutexes
  // it left behind.
  if (ch.header.reply == 0) return serverEndClosed(ch);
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
      channel->serverLock.release();
      channel->syncM1.release();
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

int IpcServe(IpcChannel* channel, const IpcHandlerRecord* record) {
  if (channel == nullptr || record == nullptr || record->handler == nullptr ||
      channel->head.mode != kIpcServer)
    return kIpcBadArgument;
  IpcChannel& ch = *channel;
  for (;;) {
    // The one wait without a bound: an idle server waits for its next client.
    if (ch.serverRequest.wait() != merl::named::WaitResult::kSignaled)
      return operationFailed(ch, kIpcEventWaitFailed, "Event wait", kServerRequest);
    // Reset before handling, so that the next request's signal cannot be lost.
    if (!ch.serverRequest.reset())
      return operationFailed(ch, kIpcEventResetFailed, "Event reset", kServerRequest);
    ch.header = sharedHeader(ch);
    bool last = dispatchRequest(ch.header, dataArea(ch), channel, record->handler);
    putSharedHeader(ch, ch.header);
    int rc = relay(ch, {{true, kSyncM3},
                        {false, kSyncM2},
                        {true, kSyncM1},
                        {false, kSyncM3},
                        {true, kSyncM2},
                        {false, kSyncM1}});
    if (rc != kIpcOk) return rc;
    if (last) {
      ch.head.lastError = kIpcOk;
      return kIpcOk;
    }
  }
}

void IpcSetUserData(IpcChannel* channel, void* data) {
  if (channel != nullptr) channel->userData = data;
}

void* IpcGetUserData(IpcChannel* channel) {
  return channel == nullptr ? nullptr : channel->userData;
}
