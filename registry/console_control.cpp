#include "registry/console_control.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <mutex>
#include <thread>

#include "registry/ktxccdlg.h"

namespace merl::registry {

namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};

std::mutex installing;  // one installation at a time
// The process whose helper thread reads the pipe, and the pipe's write end. Read by the handler.
std::atomic<pid_t> installedFor{0};
std::atomic<int> wakeFd{-1};
// The signal that the helper sends on to the action before ours; 0 when none.
std::atomic<int> passing{0};
static_assert(std::atomic<pid_t>::is_always_lock_free && std::atomic<int>::is_always_lock_free);
struct sigaction previous[NSIG];  // the actions before ours

// Only what is safe in a signal handler: hand the signal to the helper thread. A child forked
// after the installation has no helper (the pipe leads to its parent's): there the signal takes
// its previous effect at once, once the handler returns, as it does when the helper sends it on.
void onSignal(int signal) {
  int saved = errno;
  if (installedFor.load() == ::getpid() && passing.load() != signal) {
    auto byte = static_cast<unsigned char>(signal);
    [[maybe_unused]] ssize_t written = ::write(wakeFd.load(), &byte, 1);
  } else {
    ::sigaction(signal, &previous[signal], nullptr);
    ::raise(signal);
  }
  errno = saved;
}

// Runs the exit routine outside the handler, where it may wait for the shared table's lock, and
// then lets the signal do what it did before: raised on this thread through the handlers that were
// installed in front of ours (which learn so whether it ends the process), ours puts the previous
// action in place (the default ends the process here), after which the front handler is put back.
void helper(int readFd) {
  sigset_t signals;
  sigemptyset(&signals);
  for (int signal : kSignals) sigaddset(&signals, signal);
  pthread_sigmask(SIG_UNBLOCK, &signals, nullptr);
  for (;;) {
    unsigned char byte = 0;
    ssize_t got = ::read(readFd, &byte, 1);
    if (got < 0 && errno == EINTR) continue;
    if (got != 1) return;
    int signal = byte;
    ExitProc(static_cast<unsigned long>(signal));
    struct sigaction front {};
    ::sigaction(signal, nullptr, &front);
    passing.store(signal);
    ::raise(signal);
    passing.store(0);
    ::sigaction(signal, &front, nullptr);
  }
}

}  // namespace

bool installExitHandler() {
  std::lock_guard lock(installing);
  // A forked child has the handlers but not the helper thread: it installs its own.
  if (installedFor.load() == ::getpid()) return true;
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return false;
  // The handler must never block, whatever the helper is doing.
  ::fcntl(fds[1], F_SETFL, O_NONBLOCK);
  try {
    std::thread(helper, fds[0]).detach();
  } catch (const std::system_error&) {
    ::close(fds[0]);
    ::close(fds[1]);
    return false;
  }
  wakeFd.store(fds[1]);
  struct sigaction action {};
  action.sa_handler = onSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (int signal : kSignals) {
    struct sigaction before {};
    if (::sigaction(signal, nullptr, &before) != 0) return false;
    // An ignored signal stays ignored: the process goes on, so its entry must stay.
    if (before.sa_handler == SIG_IGN) continue;
    // In a forked child the handler is already ours; the action before it stays the one saved.
    if (before.sa_handler != onSignal) previous[signal] = before;
    if (::sigaction(signal, &action, nullptr) != 0) return false;
  }
  installedFor.store(::getpid());
  return true;
}

}  // namespace merl::registry
