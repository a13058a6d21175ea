#pragma once
// A home of the run's own for test programs and benchmarks: MERL_HOME and MERL_SHM_DIR point to
// home/ and shm/ of a fresh temporary directory, so that the run neither reads nor writes the
// user's own files nor meets another run's named objects. remove() (or the destructor) removes
// the directory, in the process that made it only: a forked child that ends with exit() runs the
// static destructors too, and must not take the home from under its parent.

#include <stdlib.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace merl::testing {

class RunHome {
 public:
  // `prefix` names the directory under the temporary directory; aborts when it cannot be made.
  explicit RunHome(const std::string& prefix) {
    std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    root_ = pattern;
    std::filesystem::create_directories(root_ / "home");
    std::filesystem::create_directories(root_ / "shm");
    ::setenv("MERL_HOME", (root_ / "home").c_str(), 1);
    ::setenv("MERL_SHM_DIR", (root_ / "shm").c_str(), 1);
  }
  ~RunHome() { remove(); }
  RunHome(const RunHome&) = delete;
  RunHome& operator=(const RunHome&) = delete;

  const std::filesystem::path& root() const { return root_; }
  void remove() {
    std::error_code ec;
    if (!root_.empty() && ::getpid() == owner_) std::filesystem::remove_all(root_, ec);
  }

 private:
  std::filesystem::path root_;
  pid_t owner_ = ::getpid();
};

}  // namespace merl::testing
