#pragma once
// The parts of a host job that runs on a thread of its own: the signal that ends its waits, and
// how it ended, for the threads that wait for it.

#include <sys/eventfd.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>

namespace merl::hostsim {

// An event descriptor that ends a job's waits once raised (the connection polls it).
class StopSignal {
 public:
  StopSignal() : fd_(::eventfd(0, EFD_CLOEXEC)) {}
  ~StopSignal() {
    if (fd_ >= 0) ::close(fd_);
  }
  StopSignal(const StopSignal&) = delete;
  StopSignal& operator=(const StopSignal&) = delete;

  void raise() {
    const std::uint64_t one = 1;
    [[maybe_unused]] auto n = ::write(fd_, &one, sizeof one);
  }
  int fd() const { return fd_; }

 private:
  int fd_;
};

// How a job ended (End's value `running` while it runs) and the line that says so. Thread-safe.
template <class End>
class JobEnd {
 public:
  explicit JobEnd(End running) : running_(running), end_(running) {}

  void set(End end, std::string line) {
    {
      std::lock_guard lock(mutex_);
      end_ = end;
      line_ = std::move(line);
    }
    changed_.notify_all();
  }
  // False when the job still runs after `timeout`.
  bool wait(std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [this] { return end_ != running_; });
  }
  End end() const {
    std::lock_guard lock(mutex_);
    return end_;
  }
  std::string line() const {
    std::lock_guard lock(mutex_);
    return line_;
  }

 private:
  const End running_;
  mutable std::mutex mutex_;  // guards end_ and line_
  mutable std::condition_variable changed_;
  End end_;
  std::string line_;
};

}  // namespace merl::hostsim
