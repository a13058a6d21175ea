// Starting the workstation daemon, and having it set a daemon-served alias up.

#include "request/services/daemon/daemon_handle.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <string>
#include <system_error>

#include "common/active_server_table.h"
#include "common/daemon_blocks.h"
#include "platform/process/process_spawn.h"
#include "platform/window_message/message_window.h"
#include "registry/active_entry.h"
#include "registry/ktxccdlg.h"
#include "request/export_frame.h"
#include "request/ktxcreq.h"
#include "request/services/daemon/daemon_transport.h"
#include "request/services/daemon/sleeper.h"
#include "request/streams/transport/internal_error.h"

using merl::request::daemonHandle;
using merl::request::DaemonHandle;
using merl::request::kExportFailed;
using merl::request::runExport;

namespace {

using namespace merl::daemonblocks;

constexpr std::uint32_t kNoDaemonTest = 512;
constexpr char kDaemonProgram[] = "KTXCTCPD";
// The daemon publishes its handle block within moments of its start; one that has not after
// this long is not going to.
constexpr std::uint32_t kPollMilliseconds = 5;
constexpr std::uint32_t kStartLimitMilliseconds = 30'000;
constexpr std::uint16_t kSetupFailed = 133;

// A copy of the active entry of `alias`, or none.
std::optional<ActTabEntry> activeEntry(const std::string& alias) {
  if (alias.empty()) return std::nullopt;
  return merl::registry::activeEntryCopy(alias.c_str());
}

std::uint16_t failSetup(const std::string& text) {
  merl::request::adeInternalError(text);
  return kSetupFailed;
}

}  // namespace

int VDEInit(const char*, uint32_t flags) {
  return runExport("VDEInit", EIO, ENOMEM, [&]() -> int {
    if (flags == kNoDaemonTest) return 0;
    const DaemonHandle now = daemonHandle();
    if (now.window != 0) return 0;
    // A daemon whose block is there without its handle yet is starting: only wait for it.
    if (!now.exists) {
      // The daemon outlives the caller and writes to a log and trace of its own: it must not hold
      // the caller's streams, or whoever reads the caller's output would wait for the daemon too.
      // It has a session of its own: Ctrl-C at the caller's terminal does not end it.
      const merl::SpawnStreams detached{
          .inputFromNull = true, .outputsToNull = true, .ownSession = true};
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
  });
}

int IsVDEServer(const char* server) {
  return runExport("IsVDEServer", 0, 0, [&]() -> int {
    VDEInit(server, 0);
    const std::optional<ActTabEntry> entry =
        server ? activeEntry(server) : std::optional<ActTabEntry>();
    return entry ? static_cast<int>(entry->xcb.daemonConnected) : 0;
  });
}

uint16_t VDEConnectXCB(const char* server) {
  return runExport("VDEConnectXCB", kExportFailed, kExportFailed, [&]() -> std::uint16_t {
    // An alias has at most 8 characters; the block holds them and a NUL.
    const std::string alias(server ? server : "",
                            server ? ::strnlen(server, kAliasBlockSize - 1) : 0);
    if (const auto entry = activeEntry(alias); entry && entry->xcb.hostCcsid != 0) return 0;

    const std::uint32_t window = merl::request::daemonWindow(server);
    const std::uint32_t threadId = merl::request::threadId();
    const std::string allocFailure = "VDEConnectXCB:Error allocating memory for alias " + alias;
    // The thread's block as its streams keep it; one made here for the set-up alone goes after it.
    const bool kept = merl::request::threadBlockKept();
    std::uint8_t* aliasBlock = merl::request::threadBlock("VDEConnectXCB");
    if (aliasBlock == nullptr) return failSetup(allocFailure);
    std::memcpy(aliasBlock, alias.c_str(), alias.size() + 1);

    std::int64_t result = 0;
    const std::error_code sent =
        merl::sendWindowMessage(window, {kDaemonConnectXcbVde, threadId, 0}, result);
    if (!kept) merl::request::releaseThreadBlock();
    if (sent) {
      return failSetup("VDEConnectXCB:Error sending the set-up of alias " + alias +
                       " to the daemon errno=" + std::to_string(sent.value()));
    }
    // The daemon queued the set-up behind the alias's earlier work.
    if (merl::request::awaitAliasWork(alias.c_str()) == merl::request::AliasWork::kBusy) {
      return failSetup("VDEConnectXCB:the daemon did not set alias " + alias + " up within " +
                       std::to_string(merl::request::daemonWaitBound().count()) + " ms");
    }
    const std::optional<ActTabEntry> entry = activeEntry(alias);
    if (!entry) {
      return failSetup("VDEConnectXCB:No active server after the set-up of alias " + alias);
    }
    if (entry->xcb.hostCcsid != 0) return 0;
    // A set-up that left the alias without a host CCSID failed, whatever its state says.
    return entry->xcb.setupState != 0 ? static_cast<std::uint16_t>(entry->xcb.setupState)
                                      : kSetupFailed;
  });
}

void VDEFreeXCB(const char*) {}
