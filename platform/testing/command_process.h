#pragma once
// Test helper: a program of the build started as a real process (not a fork of the test), told
// what to do one line at a time on its standard input and answering one line at a time on its
// standard output. The process inherits the test's environment (MERL_HOME, MERL_SHM_DIR).

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/base/merl_home.h"

extern char** environ;

namespace merl::testing {

// Waits at most `timeout` for the process `pid` to end, without reaping it: its id stays its own,
// and no process is started that could clear what it left in the folder of named objects. True
// when it ended.
inline bool processEnded(pid_t pid, std::chrono::milliseconds timeout) {
  // A pidfd becomes readable when the process ends, so the wait needs no polling loop.
  const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  if (pidfd < 0) return false;
  pollfd p{pidfd, POLLIN, 0};
  const bool ended = ::poll(&p, 1, static_cast<int>(timeout.count())) == 1;
  ::close(pidfd);
  return ended;
}

class CommandProcess {
 public:
  // Starts `program` from the build's program directory with `args`. With `withStandardError`
  // its standard error is read as output too, in order with its standard output.
  explicit CommandProcess(const std::string& program, std::vector<std::string> args = {},
                          bool withStandardError = false) {
    // A process that ended must not take the test with it when the test writes to it.
    ::signal(SIGPIPE, SIG_IGN);
    args.insert(args.begin(), (programDir() / program).string());
    int in[2], out[2];
    if (::pipe2(in, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    if (::pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    if (withStandardError) posix_spawn_file_actions_adddup2(&actions, out[1], 2);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    int err = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    toChild_ = in[1];
    fromChild_ = out[0];
    if (err != 0) throw std::runtime_error("cannot start " + program);
  }
  CommandProcess(const CommandProcess&) = delete;
  CommandProcess& operator=(const CommandProcess&) = delete;
  ~CommandProcess() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    ::close(toChild_);
    ::close(fromChild_);
  }

  pid_t pid() const { return pid_; }

  // Sends one line (a newline is added).
  void send(const std::string& line) {
    std::string text = line + "\n";
    if (::write(toChild_, text.data(), text.size()) != static_cast<ssize_t>(text.size()))
      throw std::runtime_error("cannot write to the process");
  }

  // The next line of output without its newline; nullopt at end of output or when none comes
  // within `timeout`.
  std::optional<std::string> readLine(
      std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
      if (auto end = buffered_.find('\n'); end != std::string::npos) {
        std::string line = buffered_.substr(0, end);
        buffered_.erase(0, end + 1);
        return line;
      }
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      pollfd p{fromChild_, POLLIN, 0};
      if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count()) + 1) != 1)
        return std::nullopt;
      char chunk[512];
      ssize_t got = ::read(fromChild_, chunk, sizeof chunk);
      if (got <= 0) return std::nullopt;
      buffered_.append(chunk, static_cast<std::size_t>(got));
    }
  }

  // Sends a line and returns the answer line.
  std::optional<std::string> ask(const std::string& line) {
    send(line);
    return readLine();
  }

  // Ends the process's standard input: it reads end of file after what was sent.
  void closeInput() {
    if (toChild_ >= 0) ::close(toChild_);
    toChild_ = -1;
  }

  // Nothing once the process has been reaped: its id may name another process by then (and -1
  // would name them all).
  void signal(int number) {
    if (pid_ > 0) ::kill(pid_, number);
  }

  // Waits at most `timeout` for the process to end and reaps it: the raw wait status; -1 when it
  // did not end in time (it is left running). Once reaped, the status again.
  int wait(std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
    if (pid_ <= 0) return status_;
    int status = 0;
    if (!processEnded(pid_, timeout) || ::waitpid(pid_, &status, 0) != pid_) return -1;
    pid_ = -1;
    status_ = status;
    return status;
  }

 private:
  pid_t pid_ = -1;
  int status_ = -1;  // once reaped
  int toChild_ = -1;
  int fromChild_ = -1;
  std::string buffered_;
};

}  // namespace merl::testing
