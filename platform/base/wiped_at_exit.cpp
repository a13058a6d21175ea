#include "platform/base/wiped_at_exit.h"

#include <signal.h>
#include <string.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <mutex>

#include "platform/base/process_wide.h"

namespace merl {

// One recorded range. A slot is filled and emptied only by whoever moved it to kBusy, so that the
// fields are never read half-written, not even by a handler that interrupts the thread filling
// them.
struct [[gnu::visibility("default")]] WipedSlot {
  enum State : int { kFree, kBusy, kRecorded };
  std::atomic<int> state{kFree};
  std::atomic<void*> address{nullptr};  // read by wipeRecordedBytes before it takes the slot
  std::size_t length = 0;
  ReleaseWipedBytes release = nullptr;
};

// The record of the whole process (processWide): every library that links this code records
// into it, and the one handler that the first record installs wipes it all, so that the order in
// which libraries record and other handlers come cannot matter. Never destroyed.
struct [[gnu::visibility("default")]] WipedRecord {
  // More ranges than a process holds (one a server or host system it signs on to).
  static constexpr std::size_t kRanges = 256;
  WipedSlot slots[kRanges];
  std::atomic<bool> ending{false};
  // The process whose bytes are recorded; another value (a forked child) wipes nothing.
  std::atomic<pid_t> owner{0};
  // The handler in place: one library's copy of onSignal, which every copy knows as ours.
  std::atomic<void (*)(int, siginfo_t*, void*)> installed{nullptr};
  struct sigaction previous[NSIG] = {};  // the actions before ours, read by the handler
  std::mutex installing;                 // one installation at a time
};

namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};

static_assert(std::atomic<int>::is_always_lock_free && std::atomic<void*>::is_always_lock_free &&
              std::atomic<bool>::is_always_lock_free && std::atomic<pid_t>::is_always_lock_free);

// Made by the first record, before any handler can read it.
WipedRecord& record() { return processWide<WipedRecord>(); }

bool owned() { return record().owner.load() == ::getpid(); }

// Takes a recorded slot for the caller; false when it is not recorded (free, or someone else's).
bool take(WipedSlot& slot) {
  int recorded = WipedSlot::kRecorded;
  return slot.state.compare_exchange_strong(recorded, WipedSlot::kBusy);
}

void empty(WipedSlot& slot) { slot.state.store(WipedSlot::kFree); }

// Safe in a signal handler: atomics and stores only.
void wipeInHandler(WipedRecord& all) {
  all.ending.store(true);
  for (WipedSlot& slot : all.slots) {
    if (!take(slot)) continue;
    explicit_bzero(slot.address.load(), slot.length);
    empty(slot);
  }
}

// Whether the signal ends the process once the handler returns: a handler that ends it by the
// default puts the default back and raises the signal again, which stays pending while it runs.
bool endsOnReturn(int signal) {
  struct sigaction now {};
  sigset_t pending;
  return ::sigaction(signal, nullptr, &now) == 0 && now.sa_handler == SIG_DFL &&
         ::sigpending(&pending) == 0 && sigismember(&pending, signal) == 1;
}

// Wipes only when the process ends here: the default action of these signals ends it, while a
// handler of the program's own may return and let it go on with its secrets in use.
void onSignal(int signal, siginfo_t* info, void* context) {
  const int saved = errno;
  WipedRecord& all = record();
  struct sigaction& before = all.previous[signal];
  if (before.sa_handler == SIG_DFL) {
    if (owned()) wipeInHandler(all);
    // Delivered again once this handler returns (at once when it is not blocked here), the
    // default ends the process.
    ::sigaction(signal, &before, nullptr);
    ::raise(signal);
  } else {
    // The kernel applied the handler's own mask and flags when it called ours (installHandlers);
    // a one-shot handler leaves the default behind, which then wipes before it ends the process.
    const struct sigaction handler = before;
    if ((handler.sa_flags & SA_RESETHAND) != 0) before.sa_handler = SIG_DFL;
    if ((handler.sa_flags & SA_SIGINFO) != 0) {
      handler.sa_sigaction(signal, info, context);
    } else {
      handler.sa_handler(signal);
    }
    if (owned() && endsOnReturn(signal)) wipeInHandler(all);
  }
  errno = saved;
}

void installHandlers() {
  WipedRecord& all = record();
  // Once installed, the owner never takes the lock again, so that a child forked while another
  // thread records still finds it free.
  if (owned()) return;
  std::lock_guard guard(all.installing);
  if (owned()) return;
  if (all.owner.load() != 0) {
    // A forked child: the slots it inherited hold its parent's bytes, which the parent wipes.
    // They are dropped unwiped, and the child owns only what it records itself.
    for (WipedSlot& slot : all.slots) slot.state.store(WipedSlot::kFree);
    all.ending.store(false);
  }
  const auto installed = all.installed.load();
  for (int signal : kSignals) {
    struct sigaction before {};
    if (::sigaction(signal, nullptr, &before) != 0) continue;
    // An ignored signal stays ignored, whatever its flags say.
    if (before.sa_handler == SIG_IGN) continue;
    // In a forked child the handler is ours already (maybe another library's copy of it); the
    // action before it stays the one saved.
    if (installed != nullptr && (before.sa_flags & SA_SIGINFO) != 0 &&
        before.sa_sigaction == installed)
      continue;
    all.previous[signal] = before;
    // Ours runs with the previous handler's mask and the flags that shape its call, as the kernel
    // would have run that handler.
    struct sigaction ours {};
    ours.sa_sigaction = onSignal;
    ours.sa_mask = before.sa_mask;
    ours.sa_flags = SA_SIGINFO | (before.sa_flags & (SA_RESTART | SA_ONSTACK | SA_NODEFER));
    ::sigaction(signal, &ours, nullptr);
  }
  all.installed.store(onSignal);
  all.owner.store(::getpid());
}

// Wipes and releases the recorded bytes at the normal end of the process.
struct WipedAtTheEnd {
  ~WipedAtTheEnd() { wipeAllRecordedBytes(); }
};

}  // namespace

bool recordWipedBytes(void* address, std::size_t length, ReleaseWipedBytes release) {
  installHandlers();
  static WipedAtTheEnd wiped;
  for (WipedSlot& slot : record().slots) {
    int unused = WipedSlot::kFree;
    if (!slot.state.compare_exchange_strong(unused, WipedSlot::kBusy)) continue;
    slot.address = address;
    slot.length = length;
    slot.release = release;
    slot.state.store(WipedSlot::kRecorded);
    return true;
  }
  return false;
}

void wipedBytesWritten(void* address, std::size_t length) {
  if (record().ending.load()) explicit_bzero(address, length);
}

bool wipeRecordedBytes(void* address) {
  // A forked child shares the bytes with the parent that recorded them: they are the parent's.
  if (!owned()) return false;
  for (WipedSlot& slot : record().slots) {
    if (slot.address.load() != address || !take(slot)) continue;
    // Emptied and filled again by another thread since the address was read.
    if (slot.address.load() != address) {
      slot.state.store(WipedSlot::kRecorded);
      continue;
    }
    explicit_bzero(address, slot.length);
    empty(slot);
    return true;
  }
  return false;
}

void wipeAllRecordedBytes() {
  if (!owned()) return;
  WipedRecord& all = record();
  all.ending.store(true);
  for (WipedSlot& slot : all.slots) {
    if (!take(slot)) continue;
    explicit_bzero(slot.address.load(), slot.length);
    if (slot.release != nullptr) slot.release(slot.address.load());
    empty(slot);
  }
}

}  // namespace merl
