#pragma once
// An exclusive lock between processes: flock on a lock file of its own beside the file it guards
// (a file replaced by renaming a new one over it cannot carry the lock itself). Locks taken by
// two threads of one process through two FileLock objects exclude each other as well.

#include <chrono>
#include <filesystem>
#include <system_error>

namespace merl {

class FileLock {
 public:
  // Opens or creates `path` (mode 0600) and locks it, waiting at most `timeout` while another
  // holds it. On failure locked() is false and error() tells why (timed_out when the wait ran
  // out).
  FileLock(const std::filesystem::path& path, std::chrono::milliseconds timeout);
  // Unlocks.
  ~FileLock();
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

  bool locked() const { return fd_ >= 0; }
  std::error_code error() const { return error_; }

 private:
  int fd_ = -1;
  std::error_code error_;
};

}  // namespace merl
