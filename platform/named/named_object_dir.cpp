#include "platform/named/named_object_dir.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/base/process_wide.h"

namespace merl::named {

namespace {

constexpr char kHex[] = "0123456789ABCDEF";

bool isPlain(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '#' ||
         c == '$' || c == '@' || c == '.' || c == '_' || c == '-';
}

// What is wrong with `dir` as a private directory, made with mode 0700 when missing (and its
// parents as usual, with `makeParents`): empty when nothing is. ec is the error of a call that
// failed, or EACCES when the directory is not private.
std::string privateDirectoryFault(const std::filesystem::path& dir, bool makeParents,
                                  std::error_code& ec) {
  ec.clear();
  auto failed = [&](const char* what) {
    ec.assign(errno, std::system_category());
    return std::string(what) + " (" + std::strerror(ec.value()) + ")";
  };
  int made = ::mkdir(dir.c_str(), 0700);
  if (made != 0 && errno == ENOENT && makeParents && dir.has_parent_path()) {
    // Another process may make the same parents at the same moment, which create_directories
    // reports as a failure: what counts is that the directory can be made afterwards.
    std::error_code ignored;
    std::filesystem::create_directories(dir.parent_path(), ignored);
    made = ::mkdir(dir.c_str(), 0700);
  }
  if (made != 0 && errno != EEXIST) return failed("cannot be made");
  struct stat st {};
  if (::lstat(dir.c_str(), &st) != 0) return failed("cannot be examined");
  std::string fault;
  if (S_ISLNK(st.st_mode)) {
    fault = "is a symbolic link";
  } else if (!S_ISDIR(st.st_mode)) {
    fault = "is not a folder";
  } else if (st.st_uid != ::geteuid()) {
    fault = "belongs to user id " + std::to_string(st.st_uid) + ", not to user id " +
            std::to_string(::geteuid());
  } else if ((st.st_mode & 077) != 0) {
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
    const char* access = (st.st_mode & 022)   ? "write to it"
                         : (st.st_mode & 044) ? "read it"
                                              : "enter it";
    fault = std::string("is open to others, who can ") + access + " (mode " + mode + ")";
  }
  if (!fault.empty()) ec.assign(EACCES, std::system_category());
  return fault;
}

struct DirectoryCheck {
  std::filesystem::path dir;
  std::error_code ec;
  std::string fault;  // for the user: the folder and what is wrong with it; empty when usable
};

}  // namespace

// The folder that passed the check in this process, with the MERL_SHM_DIR value it came from.
// The check is made once per value, not at every object or message: a folder of our own that
// others can neither enter nor write stays as it was unless we change it ourselves, and a
// failure that says it went (forgetObjectDirectory) brings the check back. One for the whole
// process (processWide), not one per library.
struct [[gnu::visibility("default")]] CheckedFolder {
  std::mutex lock;
  bool valid = false;         // guarded by lock
  std::string setting;        // guarded by lock; MERL_SHM_DIR as it was, "" when unset
  std::filesystem::path dir;  // guarded by lock
};

namespace {

DirectoryCheck checkObjectDirectory() {
  DirectoryCheck check;
  const char* value = std::getenv("MERL_SHM_DIR");
  const bool fromEnvironment = value && *value;
  const std::string setting = fromEnvironment ? value : "";
  CheckedFolder& checked = processWide<CheckedFolder>();
  std::lock_guard guard(checked.lock);
  if (checked.valid && checked.setting == setting) {
    check.dir = checked.dir;
    return check;
  }
  if (fromEnvironment) {
    check.dir = value;
    // A trailing '/' would leave the directory itself to be made among its parents.
    while (!check.dir.has_filename() && check.dir.has_relative_path())
      check.dir = check.dir.parent_path();
  } else {
    check.dir = defaultObjectDirectory();
  }
  // The parents of a directory the user named are the user's own business: only the directory
  // itself is made private.
  const std::string fault = privateDirectoryFault(check.dir, fromEnvironment, check.ec);
  if (check.ec) {
    check.fault = "The folder of named objects \"" + check.dir.string() + "\"" +
                  (fromEnvironment ? " (MERL_SHM_DIR) " : " ") + fault;
    if (check.ec.value() == EACCES)
      check.fault +=
          ": it must be a folder of your own that others can neither enter, read nor write";
    check.fault += '.';
    checked.valid = false;
    return check;
  }
  checked.valid = true;
  checked.setting = setting;
  checked.dir = check.dir;
  return check;
}

}  // namespace

std::filesystem::path defaultObjectDirectory() {
  return "/dev/shm/merl-" + std::to_string(geteuid());
}

void ensurePrivateDirectory(const std::filesystem::path& dir, std::error_code& ec) {
  privateDirectoryFault(dir, false, ec);
}

std::filesystem::path objectDirectory(std::error_code& ec) {
  DirectoryCheck check = checkObjectDirectory();
  ec = check.ec;
  return ec ? std::filesystem::path() : check.dir;
}

void forgetObjectDirectory() {
  CheckedFolder& checked = processWide<CheckedFolder>();
  std::lock_guard guard(checked.lock);
  checked.valid = false;
}

std::filesystem::path requireObjectDirectory() {
  DirectoryCheck check = checkObjectDirectory();
  if (check.ec) throw ObjectDirectoryError(check.fault);
  return check.dir;
}

std::string encodeObjectName(std::string_view name) {
  std::string out;
  out.reserve(name.size());
  for (std::size_t i = 0; i < name.size(); ++i) {
    auto c = static_cast<unsigned char>(name[i]);
    if (isPlain(c) && !(i == 0 && c == '.')) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    }
  }
  return out;
}

std::filesystem::path objectPath(const std::filesystem::path& dir, std::string_view name,
                                 std::error_code& ec) {
  ec.clear();
  if (name.empty()) {
    ec.assign(EINVAL, std::system_category());
    return {};
  }
  std::string file = encodeObjectName(name);
  if (file.size() > NAME_MAX) {
    ec.assign(ENAMETOOLONG, std::system_category());
    return {};
  }
  return dir / file;
}

}  // namespace merl::named
