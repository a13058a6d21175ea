#pragma once
// Where named objects live and how an object name becomes a file name.
//
// Every named object of a user is one file in one directory: $MERL_SHM_DIR when set, else
// /dev/shm/merl-<uid> (tmpfs). Either way the directory must be a real directory (not a symbolic
// link) owned by the effective user and closed to everybody else: another user could otherwise
// read the objects (passwords among them) or prepare files for us to take as objects. It is
// created with mode 0700 when missing. All processes that are to meet through named objects must
// see the same directory.
//
// A process checks the directory once and holds it open (ObjectFolder): objects are made, opened
// and removed relative to that descriptor, never through the path again, so that what the check
// found stays true for as long as the folder is used. A folder that goes after its check (removed
// by the user, or by the system at the user's last log-out) is never used in its stead when
// something else takes its path, another user's folder say: a look-up that finds nothing asks
// whether the path still names the folder held, and checks (and makes) the folder there again
// when it does not (objectFolderAfterMiss).

#include <sys/types.h>

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

namespace merl::named {

// A folder of named objects that passed the check, held open for as long as an object or a
// user of it holds this record.
class ObjectFolder {
 public:
  // Takes over `descriptor` (of the folder at `path`, with the device and inode it had).
  ObjectFolder(std::filesystem::path path, int descriptor, dev_t device, ino_t inode)
      : path_(std::move(path)), descriptor_(descriptor), device_(device), inode_(inode) {}
  ~ObjectFolder();
  ObjectFolder(const ObjectFolder&) = delete;
  ObjectFolder& operator=(const ObjectFolder&) = delete;

  // Where the folder was when it was checked.
  const std::filesystem::path& path() const { return path_; }
  // Open O_DIRECTORY and close-on-exec: the base of every call on the folder's files.
  int descriptor() const { return descriptor_; }
  // Equal for every record of the same folder.
  std::pair<dev_t, ino_t> identity() const { return {device_, inode_}; }

 private:
  std::filesystem::path path_;
  int descriptor_;
  dev_t device_;
  ino_t inode_;
};

// /dev/shm/merl-<effective uid>; nothing is created.
std::filesystem::path defaultObjectDirectory();

// The folder of named objects, its path read from the environment at every call, created when
// missing, checked as above and held open. The check is made once per process and value of
// MERL_SHM_DIR: later calls with the same value make no system call and return the same record.
// On failure returns null and sets ec: EACCES when the folder fails the checks, else the error
// of the call that failed; a failure is not remembered. Thread-safe.
std::shared_ptr<const ObjectFolder> objectFolder(std::error_code& ec);

// For a caller that found no file of the name it looked for in `folder` (ENOENT): when the
// folder is no longer at its path (it was removed, and maybe something else put there), the
// folder at the path is checked (and made when missing) as at a first use and returned, to look
// there again. Null, with ec clear, when the path still names `folder` (the file is simply not
// there); null with ec set as for objectFolder() when the folder now there cannot be used.
std::shared_ptr<const ObjectFolder> objectFolderAfterMiss(const ObjectFolder& folder,
                                                          std::error_code& ec);

// The path of objectFolder(); empty on failure.
std::filesystem::path objectDirectory(std::error_code& ec);

// A directory of named objects that cannot be used; what() names the folder and says what is
// wrong with it, as a sentence for the user.
class ObjectDirectoryError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// objectDirectory() for a program that cannot go on without its named objects: throws
// ObjectDirectoryError when the directory cannot be used. Programs call it before anything else
// touches the directory, so that they stop with the reason rather than fail later without one.
std::filesystem::path requireObjectDirectory();

// Creates `dir` with mode 0700 when missing and checks that it is a directory (not a symbolic
// link) owned by the effective user with no access for group or others. ec is EACCES when the
// directory fails the check.
void ensurePrivateDirectory(const std::filesystem::path& dir, std::error_code& ec);

// The file name of an object name: every byte outside [A-Za-z0-9#$@._-] becomes %XX (upper-case
// hex), and so does a leading '.', so that no name can mean "." or ".." or meet a file of our own
// that starts with a dot. Case is kept; distinct names give distinct file names.
std::string encodeObjectName(std::string_view name);

// The file name of the object `name` in its folder. ec is EINVAL for an empty name and
// ENAMETOOLONG when the encoded name does not fit a file name.
std::string objectFileName(std::string_view name, std::error_code& ec);

// The full path of the object `name` in `dir`; errors as for objectFileName().
std::filesystem::path objectPath(const std::filesystem::path& dir, std::string_view name,
                                 std::error_code& ec);

}  // namespace merl::named
