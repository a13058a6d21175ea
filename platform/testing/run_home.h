#pragma once
// A home of the run's own for test programs and benchmarks: MERL_HOME points to home/ of a fresh
// temporary directory and MERL_SHM_DIR to a fresh directory on /dev/shm (shm/ beside home/ where
// that cannot be made), so that the run neither reads nor writes the user's own files nor meets
// another run's named objects. remove() (or the destructor) removes both, in the process that made
// them only: a forked child that ends with exit() runs the static destructors too, and must not
// take the home from under its parent.

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace merl::testing {

class RunHome {
 public:
  // `prefix` names the directory under the temporary directory (on /dev/shm with `inMemory`, for
  // runs that write the home at a high rate, where that can be made); aborts when it cannot be
  // made.
  explicit RunHome(const std::string& prefix, bool inMemory = false) {
    if (inMemory) root_ = madeDirectory(kSharedMemory, prefix);
    if (root_.empty()) root_ = madeDirectory(std::filesystem::temp_directory_path(), prefix);
    if (root_.empty()) std::abort();
    std::filesystem::create_directories(root_ / "home");
    // The named objects go to tmpfs, as the product's default directory does: on a disk every
    // object made or removed would be a journalled change of the file system.
    shm_ = madeDirectory(kSharedMemory, prefix);
    if (shm_.empty()) {
      shm_ = root_ / "shm";
      ::mkdir(shm_.c_str(), 0700);  // closed to others, as the programs require
    }
    ::setenv("MERL_HOME", (root_ / "home").c_str(), 1);
    ::setenv("MERL_SHM_DIR", shm_.c_str(), 1);
  }
  ~RunHome() { remove(); }
  RunHome(const RunHome&) = delete;
  RunHome& operator=(const RunHome&) = delete;

  const std::filesystem::path& root() const { return root_; }
  void remove() {
    std::error_code ec;
    if (::getpid() != owner_) return;
    if (!root_.empty()) std::filesystem::remove_all(root_, ec);
    if (!shm_.empty()) std::filesystem::remove_all(shm_, ec);
  }

 private:
  static constexpr char kSharedMemory[] = "/dev/shm";

  // A fresh directory "<prefix>-XXXXXX" in `parent`; empty when it cannot be made there.
  static std::filesystem::path madeDirectory(const std::filesystem::path& parent,
                                             const std::string& prefix) {
    std::string pattern = (parent / (prefix + "-XXXXXX")).string();
    if (::mkdtemp(pattern.data()) == nullptr) return {};
    return pattern;
  }

  std::filesystem::path root_;
  std::filesystem::path shm_;  // MERL_SHM_DIR
  pid_t owner_ = ::getpid();
};

}  // namespace merl::testing
