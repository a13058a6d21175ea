// Session acquisition over the IPC channel or the busy byte.

#include "request/streams/transport/session.h"

#include <unistd.h>

#include <cstring>
#include <string>

#include "common/active_server_table.h"
#include "common/request_protocol.h"
#include "platform/ktxcglob/shared_data.h"
#include "registry/active_entry.h"
#include "registry/ktxccdlg.h"
#include "request/export_frame.h"
#include "request/services/daemon/sleeper.h"

namespace merl::request {

namespace {

constexpr int kWaitPauses = 20000;
constexpr std::uint32_t kPauseMilliseconds = 100;
constexpr std::size_t kHostTypeRoom = 16;  // SMSDLGhostType writes at most 10 bytes

// What one look at the server's entry found.
struct Attempt {
  enum Kind { kAcquired, kInUse, kNotActive, kClassic, kNoTable } kind;
  std::string channelName;  // kClassic: the server's name as registered
};

// The busy byte is one byte of the shared table: atomic access needs no alignment. The holder
// word is written only by the thread that holds the byte and read under the table's lock.
bool takeBusyByte(XCB& xcb) {
  std::uint8_t free = 0;
  return __atomic_compare_exchange_n(&xcb.busy, &free, std::uint8_t{1}, false, __ATOMIC_ACQ_REL,
                                     __ATOMIC_ACQUIRE);
}

bool busyByteHeld(const XCB& xcb) { return __atomic_load_n(&xcb.busy, __ATOMIC_ACQUIRE) != 0; }

// Whether the busy byte is held by a process that has ended. A holder of 0 has just taken the
// byte and not yet written its id: it is alive.
bool holderGone(const XCB& xcb, std::uint32_t* holder) {
  *holder = xcb.busyHolder;
  return *holder != 0 && !processExists(*holder);
}

// One test of a daemon-served server's busy byte, under the table's lock: entries do not move
// meanwhile, and two waiters never both take over from the same dead holder.
Attempt attempt(const char* server) {
  KtxcglobLock lock;
  if (!lock.held()) return {Attempt::kNoTable, {}};
  ActTabEntry* entry = SMSDLGactive(server);
  if (entry == nullptr) return {Attempt::kNotActive, {}};
  XCB& xcb = entry->xcb;
  if (xcb.daemonConnected == 0)
    return {Attempt::kClassic,
            std::string(entry->name, ::strnlen(entry->name, sizeof entry->name))};
  if (takeBusyByte(xcb)) {
    xcb.busyHolder = ownProcessId();
    return {Attempt::kAcquired, {}};
  }
  std::uint32_t holder = 0;
  if (!holderGone(xcb, &holder)) return {Attempt::kInUse, {}};
  // The holder may have given the byte back and ended since it was read: take over only when
  // the byte is still held in its name (a release clears the holder before the byte).
  if (!busyByteHeld(xcb) || xcb.busyHolder != holder) return {Attempt::kInUse, {}};
  xcb.busyHolder = ownProcessId();
  return {Attempt::kAcquired, {}};
}

std::uint16_t openChannel(const std::string& name, std::uint32_t flags, IpcChannel** channel) {
  if (flags & kFlagNoWait) {
    int busy = 0;
    if (IpcServerBusy(name.c_str(), &busy) != 0) return kAdeSessionFailed;
    if (busy) return kAdeBusy;
  }
  if (channel == nullptr) return kAdeSessionFailed;
  int error = 0;
  *channel = IpcOpen(name.c_str(), kIpcClient, &error);
  return error != 0 || *channel == nullptr ? kAdeSessionFailed : kAdeOk;
}

}  // namespace

std::uint16_t notActive(const char* server) {
  char type[kHostTypeRoom] = {};
  return SMSDLGhostType(server, type) != 0 ? kAdeNotActive : kAdeNotConfigured;
}

void releaseDaemonSession(XCB* xcb) {
  if (xcb == nullptr) return;
  // Under the table's lock when it can be had, as the waiters look: the byte is cleared even
  // when it cannot. The holder first: a waiter that still sees the byte held never takes this
  // id for a dead holder's.
  KtxcglobLock lock;
  xcb->busyHolder = 0;
  __atomic_store_n(&xcb->busy, std::uint8_t{0}, __ATOMIC_RELEASE);
}

void releaseDaemonSessionOf(const char* server, const std::function<void(XCB&)>& also) {
  registry::withActiveEntry(
      server,
      [&](ActTabEntry& entry) {
        if (entry.xcb.daemonConnected == 0) return;
        if (also) also(entry.xcb);
        releaseDaemonSession(&entry.xcb);
      },
      also ? registry::Generation::kRaised : registry::Generation::kKept);
}

}  // namespace merl::request

using namespace merl::request;

extern "C" std::uint16_t AdeAcquireSession(const char* server, std::uint32_t flags,
                                           IpcChannel** channel) {
  return runExport("AdeAcquireSession", 65236, 65236, [&]() -> std::uint16_t {
    if (server == nullptr || *server == '\0') return kAdeNotConfigured;
    for (int pauses = 0;; ++pauses) {
      const Attempt found = attempt(server);
      switch (found.kind) {
        case Attempt::kAcquired:
          return kAdeOk;
        case Attempt::kNotActive:
          return notActive(server);
        case Attempt::kClassic:
          return openChannel(found.channelName, flags, channel);
        case Attempt::kNoTable:
          return kAdeSessionFailed;
        case Attempt::kInUse:
          break;
      }
      if (flags & kFlagNoWait) return kAdeBusy;
      if (pauses == kWaitPauses) return kAdeSessionFailed;
      pause(kPauseMilliseconds);
    }
  });
}
