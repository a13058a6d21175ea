// Shutting down an active host server through its IPC channel.

#include "registry/server_shutdown.h"

#include <cstring>

#include "platform/base/sleeper.h"
#include "registry/act_tab.h"
#include "registry/ktxccdlg.h"

namespace merl::registry {

namespace {

constexpr std::int16_t kShutDown = 0;
constexpr std::int16_t kNotActive = -9;
constexpr int kLookUps = 4;
constexpr std::uint32_t kPauseMilliseconds = 250;

enum ShutdownMode { kProbe = 0, kShutdown = 1 };

// The result of a stop step whose entry is still there after the wait.
std::int16_t stillThere(int step) {
  if (step == 0) return -1;
  if (step == 1) return 0;
  if (step >= 2 && step <= 8) return static_cast<std::int16_t>(-step);
  return -7;
}

}  // namespace

int smsStopServer(const std::string& name) {
  int error = 0;
  IpcChannel* channel = IpcOpen(name.c_str(), kIpcClient, &error);
  if (channel == nullptr) return 8;
  IpcShutdown(channel);
  IpcClose(channel);
  // The entry is looked up again: it may have moved while the channel was open.
  KtxcglobLock lock;
  if (lock.held()) {
    KtxcglobData& data = *ktxcglobData();
    if (const int index = findActiveEntry(data, name); index >= 0) data.actTab[index].ownerPid = 0;
  }
  return 8;
}

int smsShutdownServer(const std::string& name) {
  smsStopServer(name);
  return 1;
}

int smsServerBusy(const std::string& name) {
  int busy = 0;
  IpcServerBusy(name.c_str(), &busy);
  return 1;
}

}  // namespace merl::registry

using namespace merl::registry;

std::int16_t SMSDLGshutdown(const char* name, std::uint32_t mode) {
  if (name == nullptr) return kNotActive;
  std::string registered;
  {
    merl::KtxcglobLock lock;
    if (!lock.held()) return kNotActive;
    const KtxcglobData& data = *ktxcglobData();
    const int index = findActiveEntry(data, name);
    if (index < 0) return kNotActive;
    const ActTabEntry& entry = data.actTab[index];
    if (entry.xcb.daemonConnected != 0) return kShutDown;
    registered.assign(entry.name, ::strnlen(entry.name, merl::kServerNameMax));
  }
  int step = 0;
  switch (mode & 0xFFFF) {
    case kProbe:
      step = smsServerBusy(registered);
      break;
    case kShutdown:
      step = smsShutdownServer(registered);
      break;
    default:
      step = smsStopServer(registered);
      break;
  }
  for (int look = 0; look < kLookUps; ++look) {
    merl::pause(kPauseMilliseconds);
    if (!serverActive(registered)) return kShutDown;
  }
  return stillThere(step);
}
