// Starting the workstation daemon, and having it set a daemon-served alias up.

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>

#include "common/active_server_table.h"
#include "common/daemon_blocks.h"
#include "platform/base/merl_home.h"
#include "platform/process/process_spawn.h"
#include "platform/window_message/message_window.h"
#include "platform/window_message/unique_fd.h"
#include "registry/active_entry.h"
#include "registry/ktxccdlg.h"
#include "request/export_frame.h"
#include "request/ktxcreq.h"
#include "request/services/daemon/daemon_handle.h"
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

// Why this process's last start of the daemon failed; empty after a start that succeeded.
class StartFailure {
 public:
  // Logs the reason (internal error report) and keeps it; returns `code`.
  int fail(int code, const std::string& reason) {
    merl::request::adeInternalError("VDEInit:" + reason);
    std::lock_guard lock(mutex_);
    reason_ = reason;
    return code;
  }
  void clear() {
    std::lock_guard lock(mutex_);
    reason_.clear();
  }
  std::string reason() {
    std::lock_guard lock(mutex_);
    return reason_;
  }

 private:
  std::mutex mutex_;  // guards reason_
  std::string reason_;
};

// Never destroyed: threads may still start the daemon while the process ends.
StartFailure& startFailure() {
  static StartFailure* const failure = new StartFailure;
  return *failure;
}

std::string daemonNamed() { return std::string("The workstation daemon ") + kDaemonProgram; }

// The reason of a started daemon that ended before it published its handle block, from its wait
// status. The daemon writes why it ends at its start to the run-time library's error log: its
// standard streams lead nowhere.
std::string endedAtStart(int status) {
  if (WIFSIGNALED(status)) {
    return daemonNamed() + " was ended by signal " + std::to_string(WTERMSIG(status)) + " (" +
           ::strsignal(WTERMSIG(status)) + ") at its start.";
  }
  return daemonNamed() + " ended at its start with status " + std::to_string(WEXITSTATUS(status)) +
         "; it wrote why to " + (merl::nvkcomDir() / "GWQCERRS.LOG").string() + ".";
}

// Whether the program whose end notice `ended` is has ended; its wait status then in *status.
bool hasEnded(const merl::UniqueFd& ended, int* status) {
  pollfd notice{ended.get(), POLLIN, 0};
  if (::poll(&notice, 1, 0) != 1) return false;
  *status = merl::endStatus(ended.get()).value_or(0);
  return true;
}

int startDaemon() {
  const DaemonHandle now = daemonHandle();
  if (now.window != 0) return 0;
  merl::UniqueFd ended;  // the end notice of the daemon started here
  // A daemon whose block is there without its handle yet is starting: only wait for it.
  if (!now.exists) {
    // The daemon outlives the caller and writes to a log and trace of its own: it must not hold
    // the caller's streams, or whoever reads the caller's output would wait for the daemon too.
    // It has a session of its own: Ctrl-C at the caller's terminal does not end it.
    const merl::SpawnStreams detached{
        .inputFromNull = true, .outputsToNull = true, .ownSession = true};
    int notice = -1;
    if (const int error = merl::spawnWatched({kDaemonProgram}, std::nullopt, &notice, detached);
        error != 0) {
      return startFailure().fail(
          error, daemonNamed() + " could not be started: " + std::strerror(error) + ".");
    }
    ended = merl::UniqueFd(notice);
  }
  for (std::uint32_t waited = 0; daemonHandle().window == 0; waited += kPollMilliseconds) {
    // One that ends without publishing is not waited for, unless it ended as a second copy does
    // (status 0): another daemon is starting then.
    if (int status = 0; ended && hasEnded(ended, &status)) {
      if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return startFailure().fail(ESRCH, endedAtStart(status));
      ended.reset();
    }
    if (waited >= kStartLimitMilliseconds) {
      return startFailure().fail(ETIMEDOUT, daemonNamed() + " did not publish its window within " +
                                                std::to_string(kStartLimitMilliseconds / 1000) +
                                                " s.");
    }
    merl::request::pause(kPollMilliseconds);
  }
  startFailure().clear();
  return 0;
}

}  // namespace

int VDEInit(const char*, uint32_t flags) {
  return runExport("VDEInit", EIO, ENOMEM, [&]() -> int {
    if (flags == kNoDaemonTest) return 0;
    return startDaemon();
  });
}

uint32_t VDEDaemonStartFailure(char* text, uint32_t size) {
  return runExport("VDEDaemonStartFailure", 0u, 0u, [&]() -> uint32_t {
    const std::string reason = startFailure().reason();
    if (text != nullptr && size > 0) {
      const std::size_t length = std::min<std::size_t>(reason.size(), size - 1);
      std::memcpy(text, reason.data(), length);
      text[length] = '\0';
    }
    return static_cast<uint32_t>(reason.size());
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

    const DaemonHandle daemon = merl::request::startedDaemon(server);
    const std::uint32_t threadId = merl::request::threadId();
    const std::string allocFailure = "VDEConnectXCB:Error allocating memory for alias " + alias;
    // The thread's block as its streams keep it; one made here for the set-up alone goes after it.
    const bool kept = merl::request::threadBlockKept();
    std::uint8_t* aliasBlock = merl::request::threadBlock("VDEConnectXCB");
    if (aliasBlock == nullptr) return failSetup(allocFailure);
    std::memcpy(aliasBlock, alias.c_str(), alias.size() + 1);

    std::int64_t result = 0;
    const std::error_code sent =
        merl::sendWindowMessage(daemon.window, {kDaemonConnectXcbVde, threadId, 0}, result);
    if (!kept) merl::request::releaseThreadBlock();
    if (sent) {
      return failSetup("VDEConnectXCB:Error sending the set-up of alias " + alias +
                       " to the daemon errno=" + std::to_string(sent.value()));
    }
    // The daemon queued the set-up behind the alias's earlier work.
    switch (merl::request::awaitAliasWork(alias.c_str(), daemon.maker)) {
      case merl::request::AliasWork::kBusy:
        return failSetup("VDEConnectXCB:the daemon did not set alias " + alias + " up within " +
                         std::to_string(merl::request::daemonWaitBound().count()) + " ms");
      case merl::request::AliasWork::kDaemonEnded:
        return failSetup("VDEConnectXCB:the daemon ended before it set alias " + alias + " up");
      default:
        break;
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
