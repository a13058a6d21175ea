#include "request/services/signon/logon_blocks.h"

#include <signal.h>
#include <string.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <mutex>

#include "request/client/ktxcreq_daemon.h"

namespace merl::request {
namespace {

// More blocks than a process signs on to servers (one for each address).
constexpr std::size_t kRecordedBlocks = 256;
constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};

// Static storage: all null before anything runs, and never destroyed.
std::atomic<char*> recorded[kRecordedBlocks];
std::atomic<bool> ending{false};
// The process whose blocks are recorded; another value (a forked child) wipes nothing.
std::atomic<pid_t> owner{0};
static_assert(std::atomic<char*>::is_always_lock_free && std::atomic<bool>::is_always_lock_free &&
              std::atomic<pid_t>::is_always_lock_free);
struct sigaction previous[NSIG];  // the actions before ours, read by the handler
std::mutex installing;            // one installation at a time

void wipePassword(char* block) { explicit_bzero(block, kLogonFieldLength); }

bool owned() { return owner.load() == ::getpid(); }

// Safe in a signal handler: atomics and stores only. Each block is wiped by whoever takes it
// from the record, so the handler never writes into a block that the end has freed.
void wipeRecorded() {
  ending.store(true);
  for (std::atomic<char*>& slot : recorded)
    if (char* block = slot.exchange(nullptr)) wipePassword(block);
}

void onSignal(int signal, siginfo_t* info, void* context) {
  const int saved = errno;
  if (owned()) wipeRecorded();
  const struct sigaction& before = previous[signal];
  if ((before.sa_flags & SA_SIGINFO) != 0) {
    before.sa_sigaction(signal, info, context);
  } else if (before.sa_handler != SIG_DFL && before.sa_handler != SIG_IGN) {
    before.sa_handler(signal);
  } else {
    // The default: delivered again once this handler returns, it ends the process.
    ::sigaction(signal, &before, nullptr);
    ::raise(signal);
  }
  errno = saved;
}

void installHandlers() {
  std::lock_guard guard(installing);
  if (owned()) return;
  struct sigaction ours {};
  ours.sa_sigaction = onSignal;
  sigemptyset(&ours.sa_mask);
  ours.sa_flags = SA_SIGINFO | SA_RESTART;
  for (int signal : kSignals) {
    struct sigaction before {};
    if (::sigaction(signal, nullptr, &before) != 0) continue;
    const bool siginfo = (before.sa_flags & SA_SIGINFO) != 0;
    if (!siginfo && before.sa_handler == SIG_IGN) continue;
    // In a forked child the handler is ours already; the action before it stays the one saved.
    if (siginfo && before.sa_sigaction == onSignal) continue;
    previous[signal] = before;
    ::sigaction(signal, &ours, nullptr);
  }
  owner.store(::getpid());
}

// Wipes and frees the blocks at the normal end of the process.
struct WipedAtTheEnd {
  ~WipedAtTheEnd() { wipeLogonBlocks(); }
};

}  // namespace

bool recordLogonBlock(char* block) {
  installHandlers();
  static WipedAtTheEnd wiped;
  for (std::atomic<char*>& slot : recorded) {
    char* free = nullptr;
    if (slot.compare_exchange_strong(free, block)) return true;
  }
  return false;
}

void passwordWritten(char* block) {
  if (ending.load()) wipePassword(block);
}

void wipeLogonBlocks() {
  if (!owned()) return;
  ending.store(true);
  for (std::atomic<char*>& slot : recorded) {
    if (char* block = slot.exchange(nullptr)) {
      wipePassword(block);
      VDEFreeNamedSharedMem(block);
    }
  }
}

}  // namespace merl::request
