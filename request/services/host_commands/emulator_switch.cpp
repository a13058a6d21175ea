// The emulator focus switch over the emulator's EHLLAPI library.

#include "request/services/host_commands/emulator_switch.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>

#include "common/active_server_table.h"
#include "common/request_protocol.h"
#include "platform/base/load_by_name.h"
#include "platform/ktxcglob/shared_data.h"
#include "platform/ui/frame_window.h"
#include "registry/active_entry.h"
#include "registry/ktxccdlg.h"
#include "request/export_frame.h"
#include "request/ktxcreq.h"
#include "request/services/daemon/daemon_path.h"
#include "request/streams/transport/internal_error.h"
#include "request/streams/transport/named_locks.h"

namespace merl::request {

namespace {

using namespace std::chrono_literals;

// The EHLLAPI entry point: function number, data, length, return code.
using HllapiEntry = void (*)(std::int32_t* function, char* data, std::int32_t* length,
                             std::int32_t* rc);

enum HllapiFunction : std::int32_t {
  kConnectPresentationSpace = 1,
  kDisconnectPresentationSpace = 2,
  kSearchPresentationSpace = 6,
  kSetSessionParameters = 9,
  kQuerySessions = 10,
  kStartHostNotification = 23,
  kQueryHostUpdate = 24,
  kStopHostNotification = 25,
  kConnectWindowServices = 101,
  kDisconnectWindowServices = 102,
  kWindowStatus = 104,
};

constexpr std::size_t kSessionEntrySize = 16;
constexpr std::size_t kSessionEntries = 21;
constexpr std::int32_t kLetterLength = 4;
constexpr std::int32_t kNotificationLength = 256;
constexpr std::int32_t kWindowLength = 24;
constexpr char kSessionParameters[] = "CONLOG NORESET";
constexpr std::uint16_t kShowActivateRestore = 0x1088;

// The emulator libraries in the order they are tried, with the name of their entry point.
struct EmulatorLibrary {
  const char* name;
  const char* entry;
};
constexpr std::array kEmulatorLibraries{
    EmulatorLibrary{"ZT7HLL32", "HLLAPI"}, EmulatorLibrary{"MBXHLL32", "hllapi"},  // linkKind1
    EmulatorLibrary{"UXHLLAPI", "HLLAPI"},                                         // linkKind2
};

// The process's emulator library and entry point, found once and kept (never unloaded: the
// switch thread may be calling it while the process ends).
struct Emulator {
  std::mutex lock;  // guards the members below
  LoadedLibrary* library = nullptr;
  std::size_t kind = 0;  // index in kEmulatorLibraries
  HllapiEntry entry = nullptr;
};

Emulator& emulator() {
  static auto* made = new Emulator;
  return *made;
}

// Runs fn on the XCB of the server's active entry, under the table's lock; false when it has
// none.
template <class Fn>
bool withXcb(const char* server, Fn&& fn) {
  if (server == nullptr || *server == '\0') return false;
  return registry::withActiveEntry(server, [&](ActTabEntry& entry) { fn(entry.xcb); });
}

bool active(const char* server) {
  return withXcb(server, [](XCB&) {});
}

// The session letter of a classic server's XCB; 0 when none is known or the server is
// daemon-served.
char sessionLetter(const char* server) {
  char letter = 0;
  withXcb(server, [&](XCB& xcb) {
    if (xcb.daemonConnected == 0) letter = static_cast<char>(xcb.busy);
  });
  return letter;
}

bool daemonServed(const char* server) {
  bool served = false;
  withXcb(server, [&](XCB& xcb) { served = xcb.daemonConnected != 0; });
  return served;
}

std::uint32_t focusWindow(const char* server) {
  std::uint32_t window = 0;
  withXcb(server, [&](XCB& xcb) { window = xcb.focusWindow; });
  return window;
}

// The entry point, loading the library first when none is loaded yet (and marking the server's
// XCB with the kind of library found); null when there is none.
HllapiEntry loadEmulator(const char* server) {
  Emulator& state = emulator();
  std::lock_guard guard(state.lock);
  if (state.library == nullptr) {
    for (std::size_t kind = 0; kind < kEmulatorLibraries.size(); ++kind) {
      auto library = std::make_unique<LoadedLibrary>(kEmulatorLibraries[kind].name);
      if (!library->loaded()) continue;
      state.library = library.release();
      state.kind = kind;
      break;
    }
    if (state.library == nullptr) return nullptr;
    withXcb(server, [&](XCB& xcb) {
      if (state.kind == 1) xcb.linkKind1 = 1;
      if (state.kind == 2) xcb.linkKind2 = 1;
    });
  }
  if (state.entry == nullptr)
    state.entry = state.library->function<HllapiEntry>(kEmulatorLibraries[state.kind].entry);
  return state.entry;
}

// The entry point when it was found before; nothing is loaded.
HllapiEntry loadedEmulator() {
  Emulator& state = emulator();
  std::lock_guard guard(state.lock);
  return state.entry;
}

// One call: its return code; *length as the library left it.
std::int32_t hllapi(HllapiEntry entry, std::int32_t function, char* data, std::int32_t* length) {
  std::int32_t rc = 0;
  entry(&function, data, length, &rc);
  return rc;
}

std::int32_t hllapi(HllapiEntry entry, std::int32_t function, char* data, std::int32_t length) {
  return hllapi(entry, function, data, &length);
}

// A data buffer of N bytes that starts with the session letter: the library may read (and
// write) as many bytes as the length says.
template <std::size_t N>
std::array<char, N> letterBlock(char letter, char second = 0) {
  std::array<char, N> block{};
  block[0] = letter;
  block[1] = second;
  return block;
}

// The notification calls' parameter {session letter, 'B'}, in a buffer of the length passed.
std::int32_t notification(HllapiEntry entry, std::int32_t function, char letter) {
  auto block = letterBlock<kNotificationLength>(letter, 'B');
  return hllapi(entry, function, block.data(), kNotificationLength);
}

// Looks for the session whose screen shows "<server>": its letter, 0 when none does; nothing
// when the emulator has no session at all.
std::optional<char> searchSessions(HllapiEntry entry, const char* server) {
  std::array<char, kSessionEntrySize * kSessionEntries> sessions{};
  std::int32_t count = static_cast<std::int32_t>(sessions.size());
  hllapi(entry, kQuerySessions, sessions.data(), &count);
  // The library says how many sessions there are, not how many fit: only those in the buffer
  // are read.
  count = std::min<std::int32_t>(count, kSessionEntries);
  if (count < 1) return std::nullopt;
  std::string parameters = kSessionParameters;
  hllapi(entry, kSetSessionParameters, parameters.data(),
         static_cast<std::int32_t>(parameters.size()));
  const std::string wanted = std::string("<") + server + ">";
  for (std::int32_t i = 0; i < count; ++i) {
    const char* session = sessions.data() + i * kSessionEntrySize;
    auto letter = letterBlock<kLetterLength>(session[0]);
    const std::int32_t connected =
        hllapi(entry, kConnectPresentationSpace, letter.data(), kLetterLength);
    if (connected == 1 || connected == 9) continue;  // no such session, or it is busy
    std::string search = wanted;
    const bool found = hllapi(entry, kSearchPresentationSpace, search.data(),
                              static_cast<std::int32_t>(search.size())) == 0;
    std::array<char, kSessionEntrySize> disconnect{};
    std::copy_n(session, kSessionEntrySize, disconnect.begin());
    hllapi(entry, kDisconnectPresentationSpace, disconnect.data(), kSessionEntrySize);
    if (found) return session[0];
  }
  return 0;
}

// Calls fn(termFlag, fSWdone) on the switch flags in the shared data, when it can be had.
template <class Fn>
void withSwitchFlags(Fn&& fn) {
  if (KtxcglobData* data = ktxcglobData())
    fn(std::atomic_ref<std::uint32_t>(data->termFlag),
       std::atomic_ref<std::uint32_t>(data->fSWdone));
}

// What the starter and its switch thread tell each other.
struct SwitchStart {
  std::mutex lock;  // guards the members below
  std::condition_variable changed;
  enum { kWaiting, kRunning, kFailed } state = kWaiting;
  bool starterGone = false;  // the starter stopped waiting: the thread must not switch
};

// The thread AdeSwitchFocusStart starts: takes "termSem" for the whole switch (a second start
// waits for it; a holder that dies releases it), resets the flags, lets the starter return, and
// reports its end in fSWdone.
void runSwitch(const std::string& server, const std::shared_ptr<SwitchStart>& start) {
  named::NamedMutex& lock = switchLock();
  const bool held = takeNamedLock(lock);
  {
    std::lock_guard guard(start->lock);
    if (!held || start->starterGone) {
      if (held) lock.release();
      start->state = SwitchStart::kFailed;
      start->changed.notify_all();
      return;
    }
    withSwitchFlags([](auto termFlag, auto done) {
      termFlag.store(0);
      done.store(0);
    });
    start->state = SwitchStart::kRunning;
    start->changed.notify_all();
  }
  AdeSwitchFocusThread(server);
  withSwitchFlags([](auto, auto done) { done.store(1); });
  lock.release();
}

}  // namespace

void AdeSwitchFocusThread(const std::string& server) {
  if (!active(server.c_str())) return;
  if (switchToEmulation(server.c_str()) != 0) return;
  if (const std::uint32_t window = focusWindow(server.c_str()); window != 0)
    ui::showAndFocus(window);
}

}  // namespace merl::request

using namespace merl::request;

int setEmulation(const char* server) {
  return runExport("setEmulation", 0, 0, [&]() -> int {
    if (!active(server) || daemonServed(server)) return 0;
    const HllapiEntry entry = loadEmulator(server);
    if (entry == nullptr) return 0;
    char letter = sessionLetter(server);
    if (letter == 0) {
      const std::optional<char> found = searchSessions(entry, server);
      if (!found) return 0;
      letter = *found;
      if (letter != 0)
        withXcb(server, [&](XCB& xcb) {
          if (xcb.daemonConnected == 0) xcb.busy = static_cast<std::uint8_t>(letter);
        });
    }
    notification(entry, kStartHostNotification, letter);
    return letter != 0 ? 1 : 0;
  });
}

int switchToEmulation(const char* server) {
  return runExport("switchToEmulation", 0, 0, [&]() -> int {
    const char letter = sessionLetter(server);
    const HllapiEntry entry = loadedEmulator();
    if (letter == 0 || entry == nullptr) return 0;
    // Codes with which the session can still be shown: 0 no update, 8, 21 to 23 updates pending.
    constexpr std::array kShowable{0, 8, 21, 22, 23};
    const std::int32_t update = notification(entry, kQueryHostUpdate, letter);
    if (std::find(kShowable.begin(), kShowable.end(), update) == kShowable.end()) return 0;
    int result = 0;
    auto connect = letterBlock<kLetterLength>(letter);
    if (hllapi(entry, kConnectWindowServices, connect.data(), kLetterLength) == 0) {
      auto status = letterBlock<kWindowLength>(letter);
      status[4] = 1;  // set
      status[6] = static_cast<char>(kShowActivateRestore & 0xFF);
      status[7] = static_cast<char>(kShowActivateRestore >> 8);
      if (hllapi(entry, kWindowStatus, status.data(), kWindowLength) == 0) result = 1;
      auto disconnect = letterBlock<kWindowLength>(letter);
      hllapi(entry, kDisconnectWindowServices, disconnect.data(), kWindowLength);
    }
    notification(entry, kStopHostNotification, letter);
    return result;
  });
}

int AdeSwitchFocusStart(const char* server) {
  return runExport("AdeSwitchFocusStart", -300, -300, [&]() -> int {
    if (!active(server)) return kAdeNotActive;
    setEmulation(server);
    if (sessionLetter(server) == 0) return 0;
    auto start = std::make_shared<SwitchStart>();
    bool running = false;
    try {
      // The thread owns a copy of the name: nobody waits for it, the caller's text may go first.
      std::thread(runSwitch, std::string(server), start).detach();
      // The thread waits at most the lock bound for "termSem"; the start allows it a little more
      // to say so.
      std::unique_lock guard(start->lock);
      start->changed.wait_for(guard, lockWaitBound() + 5s,
                              [&] { return start->state != SwitchStart::kWaiting; });
      running = start->state == SwitchStart::kRunning;
      if (!running) start->starterGone = true;
    } catch (const std::system_error&) {
    }
    if (running) return 0;
    adeInternalError("AdeSwitchFocusStart: Create switch thread failed");
    return static_cast<std::int16_t>(kAdeSessionFailed);
  });
}

int AdeSwitchFocusStop(void) {
  return runExport("AdeSwitchFocusStop", 0, 0, [&]() -> int {
    std::uint32_t done = 0;
    withSwitchFlags([&](auto termFlag, auto fSWdone) {
      termFlag.store(1);
      done = fSWdone.load();
    });
    return static_cast<int>(done);
  });
}

int AdeShowEmulation(const char* server, int mode) {
  return runExport("AdeShowEmulation", 0, 0, [&]() -> int {
    if (!active(server)) return 0;
    setEmulation(server);
    if (const std::uint32_t window = focusWindow(server); window == 0)
      switchToEmulation(server);
    else if (mode == 1)
      merl::ui::showAndFocus(window);
    return 0;
  });
}

int VDEShowEmulation(const char* server, int mode) {
  // Daemon-served servers have no emulator session.
  return runPairExport(
      "VDEShowEmulation", 0, 0, server, [&]() -> int { return AdeShowEmulation(server, mode); },
      []() -> int { return 0; });
}
