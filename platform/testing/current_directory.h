#pragma once
// The working directory for the life of the object, restored afterwards (tests only: the
// directory is the whole process's, and programs started meanwhile inherit it).

#include <filesystem>

namespace merl::testing {

class CurrentDirectory {
 public:
  explicit CurrentDirectory(const std::filesystem::path& dir) {
    std::filesystem::current_path(dir);
  }
  ~CurrentDirectory() { std::filesystem::current_path(old_); }
  CurrentDirectory(const CurrentDirectory&) = delete;
  CurrentDirectory& operator=(const CurrentDirectory&) = delete;

 private:
  const std::filesystem::path old_ = std::filesystem::current_path();
};

}  // namespace merl::testing
