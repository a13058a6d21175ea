#pragma once
// Where named objects live and how an object name becomes a file name.
//
// Every named object of a user is one file in one directory: $MERL_SHM_DIR when set, else
// /dev/shm/merl-<uid> (tmpfs). Either way the directory must be a real directory (not a symbolic
// link) owned by the effective user and closed to everybody else: another user could otherwise
// read the objects (passwords among them) or prepare files for us to take as objects. It is
// created with mode 0700 when missing. All processes that are to meet through named objects must
// see the same directory.

#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>

namespace merl::named {

// /dev/shm/merl-<effective uid>; nothing is created.
std::filesystem::path defaultObjectDirectory();

// The directory of named objects, read from the environment at every call, created when missing
// and checked as above. The check is made once per process and value of MERL_SHM_DIR: later
// calls with the same value make no system call (until forgetObjectDirectory). On failure
// returns an empty path and sets ec: EACCES when the directory fails the checks, else the error
// of the call that failed; a failure is not remembered. Thread-safe.
std::filesystem::path objectDirectory(std::error_code& ec);

// Makes the next objectDirectory() check the directory again: for a caller whose use of the
// directory failed in a way that may mean it was removed or replaced (ENOENT on making a file
// in it). Thread-safe.
void forgetObjectDirectory();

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

// The full path of the object `name` in `dir`. ec is EINVAL for an empty name and
// ENAMETOOLONG when the encoded name does not fit a file name.
std::filesystem::path objectPath(const std::filesystem::path& dir, std::string_view name,
                                 std::error_code& ec);

}  // namespace merl::named
