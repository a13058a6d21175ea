// Finding and starting the workstation daemon, and having it set a daemon-served alias up.

#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <optional>
#include <string>
#include <system_error>

#include "common/active_server_table.h"
#include "common/daemon_blocks.h"
#include "platform/process/process_spawn.h"
#include "platform/window_message/message_window.h"
#include "registry/ktxccdlg.h"
#include "request/ktxcreq.h"
#include "request/services/daemon_start.h"
#include "request/services/named_shared_mem.h"
#include "request/services/sleeper.h"
#include "request/streams/internal_error.h"

namespace {

using namespace merl::daemonblocks;

constexpr std::uint32_t kNoDaemonTest = 512;
constexpr char kDaemonProgram[] = "KTXCTCPD";
// The daemon publishes its handle block within moments of its start; one that has not after
// this long is not going to.
constexpr std::uint32_t kPollMilliseconds = 5;
constexpr std::uint32_t kStartLimitMilliseconds = 30'000;
constexpr std::uint16_t kSetupFailed = 133;

// The daemon's window handle from its handle block's decimal text. `exists` tells whether the
// block is there; the handle is 0 while it is not, or while the daemon has made the block but not
// yet written its handle into it.
struct DaemonHandle {
  bool exists = false;
  std::uint32_t window = 0;
};

DaemonHandle daemonHandle() {
  void* block = VDEGetNamedSharedMem(kDaemonHandleBlock);
  if (block == nullptr) return {};
  const char* text = static_cast<const char*>(block);
  const std::size_t length = ::strnlen(text, merl::request::namedSharedMemSize(block));
  DaemonHandle handle{true, 0};
  std::from_chars(text, text + length, handle.window);
  VDEFreeNamedSharedMem(block);
  return handle;
}

// The active entry of `alias`, or null. A null alias would ask for the whole table.
ActTabEntry* activeEntry(const std::string& alias) {
  return alias.empty() ? nullptr : SMSDLGactive(alias.c_str());
}

std::uint16_t failSetup(const std::string& text) {
  merl::request::adeInternalError(text);
  return kSetupFailed;
}

}  // namespace

int VDEInit(const char*, uint32_t flags) {
  if (flags == kNoDaemonTest) return 0;
  const DaemonHandle now = daemonHandle();
  if (now.window != 0) return 0;
  // A daemon whose block is there without its handle yet is starting: only wait for it.
  if (!now.exists) {
    // The daemon outlives the caller and writes to a log and trace of its own: it must not hold
    // the caller's streams, or whoever reads the caller's output would wait for the daemon too.
    const merl::SpawnStreams detached{.inputFromNull = true, .outputsToNull = true};
    if (const int error = merl::spawnDetached({kDaemonProgram}, std::nullopt, detached);
        error != 0) {
      return error;
    }
  }
  for (std::uint32_t waited = 0; daemonHandle().window == 0; waited += kPollMilliseconds) {
    if (waited >= kStartLimitMilliseconds) return ETIMEDOUT;
    merl::request::pause(kPollMilliseconds);
  }
  return 0;
}

int IsVDEServer(const char* server) {
  VDEInit(server, 0);
  const ActTabEntry* entry = server ? activeEntry(server) : nullptr;
  return entry ? static_cast<int>(entry->xcb.daemonConnected) : 0;
}

uint16_t VDEConnectXCB(const char* server) {
  // An alias has at most 8 characters; the block holds them and a NUL.
  const std::string alias(server ? server : "", server ? ::strnlen(server, kAliasBlockSize - 1) : 0);
  if (const ActTabEntry* entry = activeEntry(alias); entry && entry->xcb.hostCcsid != 0) return 0;

  const std::uint32_t window = merl::request::daemonWindow(server);
  const auto threadId = static_cast<std::uint32_t>(::gettid());
  const std::string blockName = threadBlockName(threadId);
  const std::string allocFailure = "VDEConnectXCB:Error allocating memory for alias " + alias;
  if (void* existing = VDEGetNamedSharedMem(blockName.c_str())) {
    VDEFreeNamedSharedMem(existing);
    return failSetup(allocFailure);
  }
  void* aliasBlock = VDEAllocNamedSharedMem(blockName.c_str(), kAliasBlockSize);
  if (aliasBlock == nullptr) return failSetup(allocFailure);
  std::memcpy(aliasBlock, alias.c_str(), alias.size() + 1);

  std::int64_t result = 0;
  const std::error_code sent =
      merl::sendWindowMessage(window, {kDaemonConnectXcbVde, threadId, 0}, result);
  VDEFreeNamedSharedMem(aliasBlock);
  if (sent) {
    return failSetup("VDEConnectXCB:Error sending the set-up of alias " + alias +
                     " to the daemon errno=" + std::to_string(sent.value()));
  }
  const ActTabEntry* entry = activeEntry(alias);
  if (entry == nullptr) {
    return failSetup("VDEConnectXCB:No active server after the set-up of alias " + alias);
  }
  if (entry->xcb.hostCcsid != 0) return 0;
  // A set-up that left the alias without a host CCSID failed, whatever its state says.
  return entry->xcb.setupState != 0 ? static_cast<std::uint16_t>(entry->xcb.setupState)
                                    : kSetupFailed;
}

void VDEFreeXCB(const char*) {}

std::uint32_t merl::request::daemonWindow(const char* server) {
  if (const std::uint32_t window = daemonHandle().window; window != 0) return window;
  VDEInit(server, 0);
  return daemonHandle().window;
}
