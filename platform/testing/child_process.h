#pragma once
// Test helpers for tests that need a second real process: a forked child that runs a function,
// and a pipe that carries one-byte signals between the two.
//
// The child runs only the given function and leaves with _exit(), so no test fixture or static
// object is torn down twice. Fork before starting threads in the parent.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <functional>

#include "platform/testing/wait_until.h"

namespace merl::testing {

// A pipe for single bytes. Both processes may use both ends.
class SignalPipe {
 public:
  SignalPipe() {
    if (::pipe2(fds_, O_CLOEXEC) != 0) std::abort();
  }
  SignalPipe(const SignalPipe&) = delete;
  SignalPipe& operator=(const SignalPipe&) = delete;
  ~SignalPipe() {
    ::close(fds_[0]);
    ::close(fds_[1]);
  }

  void send(unsigned char byte = 1) const {
    if (::write(fds_[1], &byte, 1) != 1) std::abort();
  }
  // The next byte, or -1 when none comes within `timeout`.
  int receive(std::chrono::milliseconds timeout = kWaitBound) const {
    pollfd p{fds_[0], POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(timeout.count())) != 1) return -1;
    unsigned char byte = 0;
    return ::read(fds_[0], &byte, 1) == 1 ? byte : -1;
  }
  // Four bytes in this machine's order (a handle value, a count).
  void sendU32(std::uint32_t value) const {
    for (int i = 0; i < 4; ++i) send(static_cast<unsigned char>(value >> (8 * i)));
  }
  long long receiveU32() const {
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i) {
      int byte = receive();
      if (byte < 0) return -1;
      value |= static_cast<std::uint32_t>(byte) << (8 * i);
    }
    return value;
  }

 private:
  int fds_[2] = {-1, -1};
};

// A child process running `body`; the body's result is the exit status.
class ChildProcess {
 public:
  explicit ChildProcess(const std::function<int()>& body) {
    pid_ = ::fork();
    if (pid_ < 0) std::abort();
    if (pid_ == 0) {
      int status = 98;
      try {
        status = body();
      } catch (...) {
        status = 99;
      }
      ::_exit(status);
    }
  }
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  ~ChildProcess() {
    if (pid_ > 0) kill();
  }

  pid_t pid() const { return pid_; }

  // Ends the child with SIGKILL and reaps it.
  void kill() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
  }

  // The child's exit status; -1 when it did not end normally within `timeout` (it is then
  // killed).
  int wait(std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
    if (pid_ <= 0) return -1;
    // A pidfd becomes readable when the child ends, so the wait needs no polling loop.
    int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid_, 0));
    if (pidfd >= 0) {
      pollfd p{pidfd, POLLIN, 0};
      int ready = ::poll(&p, 1, static_cast<int>(timeout.count()));
      ::close(pidfd);
      if (ready != 1) {
        kill();
        return -1;
      }
    }
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  pid_t pid_ = -1;
};

}  // namespace merl::testing
