// Finding and starting the workstation daemon, and having it set a daemon-served alias up.

#include "request/services/daemon/daemon_handle.h"

#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <mutex>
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
#include "request/services/daemon/named_shared_mem.h"
#include "request/services/daemon/sleeper.h"
#include "request/streams/transport/internal_error.h"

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

// The daemon's window handle from its handle block's decimal text. `exists` tells whether the
// block is there; the handle is 0 while it is not, or while the daemon has made the block but not
// yet written its handle into it.
struct DaemonHandle {
  bool exists = false;
  std::uint32_t window = 0;
  merl::request::BlockMaker maker;
};

std::atomic<std::uint64_t> handleBlockReadCount{0};

DaemonHandle readHandleBlock() {
  handleBlockReadCount.fetch_add(1, std::memory_order_relaxed);
  void* block = VDEGetNamedSharedMem(kDaemonHandleBlock);
  if (block == nullptr) return {};
  const char* text = static_cast<const char*>(block);
  const std::size_t length = ::strnlen(text, merl::request::namedSharedMemSize(block));
  DaemonHandle handle{true, 0, merl::request::namedSharedMemMaker(block)};
  std::from_chars(text, text + length, handle.window);
  VDEFreeNamedSharedMem(block);
  return handle;
}

// The daemon's handle as last read, kept so that the calls made for every record (IsVDEServer
// through the translation) do not map the handle block each time. It serves while the block's
// maker still holds it: the daemon keeps its block for as long as it runs, so a daemon that has
// ended is noticed at the next call, and with it a daemon started since (which can publish only
// once the old block is gone). No view of the block is kept for this: it would keep the block of
// an ended daemon alive and stop its successor from publishing.
class KnownDaemon {
 public:
  // The kept handle (window 0 when none is kept or its block's maker no longer holds the block).
  DaemonHandle handle() {
    std::lock_guard lock(mutex_);
    if (window_ != 0 && !makerHoldsBlock()) forget();
    return {window_ != 0, window_, {pid_, block_}};
  }

  // Keeps the handle of `read` when its maker can be watched. The block is read again once the
  // watch is set, so that a maker that ended in between (and whose process id may since name
  // another process) is not taken for the daemon.
  void remember(const DaemonHandle& read) {
    if (read.window == 0 || read.maker.pid == 0) return;
    const bool own = read.maker.pid == static_cast<std::uint32_t>(::getpid());
    const int pidfd = own ? -1 : static_cast<int>(::syscall(SYS_pidfd_open, read.maker.pid, 0));
    if (!own && pidfd < 0) return;
    const DaemonHandle again = readHandleBlock();
    std::lock_guard lock(mutex_);
    forget();
    window_ = read.window;
    pid_ = read.maker.pid;
    block_ = read.maker.block;
    pidfd_ = pidfd;
    if (again.window != read.window || again.maker.pid != read.maker.pid ||
        again.maker.block != read.maker.block || !makerHoldsBlock())
      forget();
  }

 private:
  // This process holds a block of its own while it keeps a view of it; another process holds
  // its block until it ends, which its pidfd tells by becoming readable.
  bool makerHoldsBlock() const {
    if (pidfd_ < 0) return merl::request::namedSharedMemViewHeld(block_);
    pollfd ended{pidfd_, POLLIN, 0};
    return ::poll(&ended, 1, 0) == 0;
  }

  void forget() {
    if (pidfd_ >= 0) ::close(pidfd_);
    pidfd_ = -1;
    window_ = 0;
    pid_ = 0;
    block_ = {};
  }

  std::mutex mutex_;  // guards all below
  std::uint32_t window_ = 0;
  std::uint32_t pid_ = 0;            // the block's maker
  std::pair<dev_t, ino_t> block_{};  // the block read
  int pidfd_ = -1;                   // the maker's, when another process made the block
};

// Never destroyed: threads may still ask while the process ends.
KnownDaemon& knownDaemon() {
  static KnownDaemon* const theDaemon = new KnownDaemon;
  return *theDaemon;
}

DaemonHandle daemonHandle() {
  if (const DaemonHandle known = knownDaemon().handle(); known.window != 0) return known;
  const DaemonHandle read = readHandleBlock();
  knownDaemon().remember(read);
  return read;
}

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

uint32_t VDEDaemonProcessId(void) {
  return runExport("VDEDaemonProcessId", 0, 0, [&]() -> uint32_t {
    const DaemonHandle handle = readHandleBlock();
    return handle.exists ? handle.maker.pid : 0;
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
    const auto threadId = static_cast<std::uint32_t>(::gettid());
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

std::uint64_t merl::request::handleBlockReads() {
  return handleBlockReadCount.load(std::memory_order_relaxed);
}

bool merl::request::daemonRuns() { return daemonHandle().window != 0; }

std::uint32_t merl::request::runningDaemon() {
  const DaemonHandle now = daemonHandle();
  return now.window != 0 ? now.maker.pid : 0;
}

std::uint32_t merl::request::daemonWindow(const char* server) {
  if (const std::uint32_t window = daemonHandle().window; window != 0) return window;
  VDEInit(server, 0);
  return daemonHandle().window;
}
