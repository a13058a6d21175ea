#pragma once
// Where named objects live and how an object name becomes a file name.
//
// Every named object of a user is one file in one directory: $MERL_SHM_DIR when set, else
// /dev/shm/merl-<uid> (tmpfs, mode 0700, created on first use). All processes that are to meet
// through named objects must see the same directory.

#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

namespace merl::named {

// /dev/shm/merl-<effective uid>; nothing is created.
std::filesystem::path defaultObjectDirectory();

// The directory of named objects, read from the environment at every call. The directory is
// created when missing. The default directory must be a real directory owned by this user and
// closed to everybody else (another user could otherwise prepare it to read our objects); a
// directory named by $MERL_SHM_DIR is taken as it is. On failure returns an empty path and sets
// ec.
std::filesystem::path objectDirectory(std::error_code& ec);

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
