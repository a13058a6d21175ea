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

// What is wrong with a file of status `st` as a private folder: empty when nothing is.
std::string privacyFault(const struct stat& st) {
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
  return fault;
}

// Opens `dir` as a private folder, made with mode 0700 when missing (and its parents as usual,
// with `makeParents`), and checks it through the descriptor, which is what its user then holds:
// the descriptor, with the folder's status in `st`. On failure -1, with `fault` saying what is
// wrong and ec the error of a call that failed, or EACCES when the folder is not private.
int openPrivateDirectory(const std::filesystem::path& dir, bool makeParents, struct stat& st,
                         std::string& fault, std::error_code& ec) {
  ec.clear();
  fault.clear();
  auto failed = [&](const char* what) {
    ec.assign(errno, std::system_category());
    fault = std::string(what) + " (" + std::strerror(ec.value()) + ")";
    return -1;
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
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    // A link, a file or a folder closed to us: said as what it is.
    const int openError = errno;
    if (::lstat(dir.c_str(), &st) == 0) fault = privacyFault(st);
    if (fault.empty()) {
      errno = openError;
      return failed("cannot be opened");
    }
    ec.assign(EACCES, std::system_category());
    return -1;
  }
  if (::fstat(fd, &st) != 0) {
    failed("cannot be examined");
    ::close(fd);
    return -1;
  }
  fault = privacyFault(st);
  if (!fault.empty()) {
    ::close(fd);
    ec.assign(EACCES, std::system_category());
    return -1;
  }
  return fd;
}

struct DirectoryCheck {
  std::shared_ptr<const ObjectFolder> folder;
  std::error_code ec;
  std::string fault;  // for the user: the folder and what is wrong with it; empty when usable
};

}  // namespace

// The folder that passed the check in this process, with the MERL_SHM_DIR value it came from.
// The check is made once per value, not at every object or message: the folder is held open and
// used through its descriptor, so what the check found stays true; a look-up that shows the
// folder gone from its path (objectFolderAfterMiss) brings the check back. One for the whole
// process (processWide), not one per library.
struct [[gnu::visibility("default")]] CheckedFolder {
  std::mutex lock;
  std::string setting;                         // guarded by lock; MERL_SHM_DIR, "" when unset
  std::shared_ptr<const ObjectFolder> folder;  // guarded by lock; null when none passed
};

namespace {

DirectoryCheck checkObjectDirectory() {
  DirectoryCheck check;
  const char* value = std::getenv("MERL_SHM_DIR");
  const bool fromEnvironment = value && *value;
  const std::string setting = fromEnvironment ? value : "";
  CheckedFolder& checked = processWide<CheckedFolder>();
  std::lock_guard guard(checked.lock);
  if (checked.folder && checked.setting == setting) {
    check.folder = checked.folder;
    return check;
  }
  std::filesystem::path dir;
  if (fromEnvironment) {
    dir = value;
    // A trailing '/' would leave the directory itself to be made among its parents.
    while (!dir.has_filename() && dir.has_relative_path()) dir = dir.parent_path();
  } else {
    dir = defaultObjectDirectory();
  }
  // The parents of a directory the user named are the user's own business: only the directory
  // itself is made private.
  struct stat st {};
  std::string fault;
  const int fd = openPrivateDirectory(dir, fromEnvironment, st, fault, check.ec);
  if (fd < 0) {
    check.fault = "The folder of named objects \"" + dir.string() + "\"" +
                  (fromEnvironment ? " (MERL_SHM_DIR) " : " ") + fault;
    if (check.ec.value() == EACCES)
      check.fault +=
          ": it must be a folder of your own that others can neither enter, read nor write";
    check.fault += '.';
    checked.folder.reset();
    return check;
  }
  checked.folder = std::make_shared<const ObjectFolder>(dir, fd, st.st_dev, st.st_ino);
  checked.setting = setting;
  check.folder = checked.folder;
  return check;
}

}  // namespace

ObjectFolder::~ObjectFolder() { ::close(descriptor_); }

std::filesystem::path defaultObjectDirectory() {
  return "/dev/shm/merl-" + std::to_string(geteuid());
}

void ensurePrivateDirectory(const std::filesystem::path& dir, std::error_code& ec) {
  struct stat st {};
  std::string fault;
  const int fd = openPrivateDirectory(dir, false, st, fault, ec);
  if (fd >= 0) ::close(fd);
}

std::shared_ptr<const ObjectFolder> objectFolder(std::error_code& ec) {
  DirectoryCheck check = checkObjectDirectory();
  ec = check.ec;
  return check.folder;
}

std::shared_ptr<const ObjectFolder> objectFolderAfterMiss(const ObjectFolder& folder,
                                                          std::error_code& ec) {
  ec.clear();
  struct stat st {};
  if (::lstat(folder.path().c_str(), &st) == 0 &&
      folder.identity() == std::pair(st.st_dev, st.st_ino))
    return nullptr;
  {
    // Another thread may have checked the folder at the path already.
    CheckedFolder& checked = processWide<CheckedFolder>();
    std::lock_guard guard(checked.lock);
    if (checked.folder.get() == &folder) checked.folder.reset();
  }
  std::shared_ptr<const ObjectFolder> again = objectFolder(ec);
  return again && again->identity() != folder.identity() ? again : nullptr;
}

std::filesystem::path objectDirectory(std::error_code& ec) {
  const std::shared_ptr<const ObjectFolder> folder = objectFolder(ec);
  return folder ? folder->path() : std::filesystem::path();
}

std::filesystem::path requireObjectDirectory() {
  DirectoryCheck check = checkObjectDirectory();
  if (check.ec) throw ObjectDirectoryError(check.fault);
  return check.folder->path();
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

std::string objectFileName(std::string_view name, std::error_code& ec) {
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
  return file;
}

std::filesystem::path objectPath(const std::filesystem::path& dir, std::string_view name,
                                 std::error_code& ec) {
  const std::string file = objectFileName(name, ec);
  return ec ? std::filesystem::path() : dir / file;
}

}  // namespace merl::named
