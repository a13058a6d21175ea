#pragma once
// Test helper for tests of what another user of the workstation can do: a process run as root
// becomes one of two users that exist for the test alone, in a forked child (ChildProcess), and
// both users meet in a folder that everybody may write to, as they meet in /dev/shm.

#include <grp.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <system_error>

namespace merl::testing {

// User ids that no account of the machine needs: the user whose objects a test protects, and the
// other one.
inline constexpr uid_t kOwnUser = 61001;
inline constexpr uid_t kOtherUser = 61002;

// Why a test of two users cannot run here; null when it can (the process runs as root).
inline const char* twoUsersUnavailable() {
  return ::geteuid() == 0 ? nullptr
                          : "acting as two users needs root, which switches users in its children";
}

// Makes the calling process (a forked child of root) the user `uid`, its group the same number
// and no other groups: true when done.
inline bool becomeUser(uid_t uid) {
  return ::setgroups(0, nullptr) == 0 && ::setgid(static_cast<gid_t>(uid)) == 0 &&
         ::setuid(uid) == 0 && ::geteuid() == uid;
}

// Puts in the place of whatever is at `folder` an empty folder of kOtherUser that anybody may
// write to (mode 0777): true when done.
inline bool putOtherUsersFolder(const std::filesystem::path& folder) {
  std::error_code ec;
  std::filesystem::remove_all(folder, ec);
  return !ec && ::mkdir(folder.c_str(), 0777) == 0 && ::chmod(folder.c_str(), 0777) == 0 &&
         ::chown(folder.c_str(), kOtherUser, static_cast<gid_t>(kOtherUser)) == 0;
}

// A fresh folder in /dev/shm that every user may make files in (mode 1777, as /dev/shm itself),
// removed with all it holds when the object goes.
class SharedFolder {
 public:
  SharedFolder() {
    std::string pattern = "/dev/shm/merl-users-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    path_ = pattern;
    ::chmod(path_.c_str(), 01777);
  }
  ~SharedFolder() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  SharedFolder(const SharedFolder&) = delete;
  SharedFolder& operator=(const SharedFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace merl::testing
