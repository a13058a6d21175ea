// The daemon's handle block: whether a daemon runs, which one, and its window, read once and
// kept while that daemon runs.

#include "request/services/daemon/daemon_handle.h"

#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <charconv>
#include <cstring>
#include <mutex>

#include "common/daemon_blocks.h"
#include "request/export_frame.h"
#include "request/ktxcreq.h"

using merl::request::DaemonHandle;
using merl::request::runExport;

namespace {

using namespace merl::daemonblocks;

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

  // The kept handle, whether or not its maker still holds the block.
  DaemonHandle kept() {
    std::lock_guard lock(mutex_);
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

}  // namespace

DaemonHandle merl::request::daemonHandle() {
  if (const DaemonHandle known = knownDaemon().handle(); known.window != 0) return known;
  const DaemonHandle read = readHandleBlock();
  knownDaemon().remember(read);
  return read;
}

uint32_t VDEDaemonProcessId(void) {
  return runExport("VDEDaemonProcessId", 0, 0, [&]() -> uint32_t {
    const DaemonHandle handle = readHandleBlock();
    return handle.exists ? handle.maker.pid : 0;
  });
}

std::uint64_t merl::request::handleBlockReads() {
  return handleBlockReadCount.load(std::memory_order_relaxed);
}

merl::request::BlockMaker merl::request::runningDaemon() {
  const DaemonHandle now = daemonHandle();
  return now.window != 0 ? now.maker : BlockMaker{};
}

DaemonHandle merl::request::keptDaemon() { return knownDaemon().kept(); }

DaemonHandle merl::request::startedDaemon(const char* server) {
  if (const DaemonHandle now = daemonHandle(); now.window != 0) return now;
  VDEInit(server, 0);
  return daemonHandle();
}
