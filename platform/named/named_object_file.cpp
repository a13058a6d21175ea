#include "platform/named/named_object_file.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <limits>
#include <mutex>
#include <set>
#include <thread>
#include <utility>
#include <vector>

#include "platform/base/process_wide.h"
#include "platform/named/named_object_dir.h"
#include "platform/named/named_socket_guard.h"

namespace merl::named {

namespace {

constexpr std::uint32_t kMagic = 0x4E4C524D;  // "MRLN" in memory on this little-endian machine

// Retries of a look-up that raced with another process removing or making the same name.
constexpr int kMaxAttempts = 100;

// Longest wait for a shared lock: only the short exclusive lock of a removal can delay it.
constexpr std::chrono::seconds kLockBound{2};

struct Header {
  std::uint32_t magic;
  std::uint32_t kind;
  std::uint64_t payloadSize;
};
static_assert(sizeof(Header) == 16 && sizeof(Header) <= kObjectHeaderSize);

std::error_code sysError(int e) { return {e, std::system_category()}; }

std::string procPath(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

bool pathNames(const std::string& path, dev_t dev, ino_t ino) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && st.st_dev == dev && st.st_ino == ino;
}

// Takes a shared lock on fd. Only a removal holds the exclusive lock, and only for a moment; the
// wait is bounded all the same so that a stopped process cannot hold the caller forever.
bool lockShared(int fd, std::error_code& ec) {
  auto deadline = std::chrono::steady_clock::now() + kLockBound;
  auto pause = std::chrono::microseconds(50);
  for (;;) {
    if (::flock(fd, LOCK_SH | LOCK_NB) == 0) return true;
    if (errno == EINTR) continue;
    if (errno != EWOULDBLOCK) {
      ec = sysError(errno);
      return false;
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      ec = sysError(ETIMEDOUT);
      return false;
    }
    std::this_thread::sleep_for(pause);
    pause = std::min(pause * 2, std::chrono::microseconds(2000));
  }
}

// Whether the file open as fd (with status st) is an object of ours: a regular file of the
// effective user that starts with our header, of a known kind, and holds the payload the header
// states. `header` receives the header.
bool isOwnObject(int fd, const struct stat& st, Header& header) {
  if (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid() ||
      static_cast<std::uint64_t>(st.st_size) < kObjectHeaderSize ||
      ::pread(fd, &header, sizeof header, 0) != static_cast<ssize_t>(sizeof header))
    return false;
  return header.magic == kMagic &&
         header.kind >= static_cast<std::uint32_t>(ObjectKind::kFileMapping) &&
         header.kind <= static_cast<std::uint32_t>(ObjectKind::kSocketGuard) &&
         header.payloadSize <= static_cast<std::uint64_t>(st.st_size) - kObjectHeaderSize;
}

// A guard that is removed takes its socket along: the socket's owner died with the guard's.
void removeGuardedSocketOf(int fd, const std::string& path, const Header& header) {
  if (header.kind != static_cast<std::uint32_t>(ObjectKind::kSocketGuard)) return;
  // The payload holds a file name: what lies beyond a file name's room is never needed.
  std::vector<std::byte> payload(
      static_cast<std::size_t>(std::min<std::uint64_t>(header.payloadSize, NAME_MAX + 1)));
  const ssize_t got = ::pread(fd, payload.data(), payload.size(), kObjectHeaderSize);
  if (got == static_cast<ssize_t>(payload.size()))
    removeGuardedSocket(std::filesystem::path(path).parent_path(), payload);
}

enum class Abandoned { kHeld, kRemoved, kRenamed, kFailed, kNotObject };

// Removes the object file open as fd (found at `path` with status st) when nobody holds it: its
// holders died without removing it. It goes as the last of them would have made it go; the
// exclusive lock keeps everyone else from removing or reusing it meanwhile. kRenamed: nobody
// held it, but the path names another file by now. kFailed: the lock failed (errno).
// kNotObject: the file is not an object of ours, and is left as it is.
Abandoned removeIfAbandoned(int fd, const std::string& path, const struct stat& st) {
  Header header{};
  if (!isOwnObject(fd, st, header)) return Abandoned::kNotObject;
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0)
    return errno == EWOULDBLOCK || errno == EINTR ? Abandoned::kHeld : Abandoned::kFailed;
  const bool same = pathNames(path, st.st_dev, st.st_ino);
  if (same) {
    removeGuardedSocketOf(fd, path, header);
    ::unlink(path.c_str());
  }
  return same ? Abandoned::kRemoved : Abandoned::kRenamed;
}

}  // namespace

// The directories swept in this process: one record for the whole process (processWide), not
// one per library.
struct [[gnu::visibility("default")]] SweptDirectories {
  std::mutex lock;
  std::set<std::filesystem::path> swept;  // guarded by lock
};

namespace {

// Removes every object of `dir` that nobody holds, once per directory and process: the objects
// of processes that died (and what they held, a password for one) do not stay until somebody
// opens the same name again. Only objects of ours are touched (removeIfAbandoned); files whose
// names start with a dot are never objects, and other files are not opened at all.
void removeAbandonedObjectsOnce(const std::filesystem::path& dir) {
  SweptDirectories& directories = processWide<SweptDirectories>();
  {
    std::lock_guard guard(directories.lock);
    if (!directories.swept.insert(dir).second) return;
  }
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
    if (entry.path().filename().string().starts_with('.') || !entry.is_regular_file(ec)) continue;
    const std::string path = entry.path().string();
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) continue;
    struct stat st {};
    if (::fstat(fd, &st) == 0) removeIfAbandoned(fd, path, st);
    ::close(fd);
  }
}

// The object directory, cleared of abandoned objects at its first use in this process.
std::filesystem::path liveObjectDirectory(std::error_code& ec) {
  std::filesystem::path dir = objectDirectory(ec);
  if (!ec) removeAbandonedObjectsOnce(dir);
  return dir;
}

// Opens the object file at `path` and takes a shared lock on it: the descriptor, or -1 with ec
// (ENOENT when there is no live object of that name).
int openLive(const std::string& path, std::error_code& ec) {
  for (int attempt = 0; attempt < kMaxAttempts; ++attempt) {
    int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
      ec = sysError(errno);
      return -1;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
      ec = sysError(errno);
      ::close(fd);
      return -1;
    }
    const Abandoned abandoned = removeIfAbandoned(fd, path, st);
    if (abandoned == Abandoned::kFailed) ec = sysError(errno);
    if (abandoned == Abandoned::kRemoved) ec = sysError(ENOENT);
    if (abandoned != Abandoned::kHeld && abandoned != Abandoned::kNotObject) {
      ::close(fd);
      if (ec) return -1;
      continue;  // the name was removed and made again under our feet: look again
    }
    if (!lockShared(fd, ec)) {
      ::close(fd);
      return -1;
    }
    // The last holder may have removed the file between our open and our lock.
    if (pathNames(path, st.st_dev, st.st_ino)) return fd;
    ::close(fd);
  }
  ec = sysError(EAGAIN);
  return -1;
}

// An unnamed file in `dir` (or, where the file system cannot make one, a file under a private
// temporary name returned in tempPath, which starts with a dot and so is never an object name).
int makeNewFile(const std::string& dir, std::string& tempPath, std::error_code& ec) {
  tempPath.clear();
  int fd = ::open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd >= 0) return fd;
  if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
    ec = sysError(errno);
    return -1;
  }
  static std::atomic<unsigned> counter{0};
  for (int attempt = 0; attempt < kMaxAttempts; ++attempt) {
    tempPath = dir + "/.new-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
    fd = ::open(tempPath.c_str(), O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0) return fd;
    if (errno != EEXIST) break;
  }
  ec = sysError(errno);
  tempPath.clear();
  return -1;
}

// Gives the file its full size at once, so that a full tmpfs fails here rather than with a bus
// error at the first write into the mapping.
bool reserve(int fd, std::size_t length, std::error_code& ec) {
  int rc = ::posix_fallocate(fd, 0, static_cast<off_t>(length));
  if (rc == EOPNOTSUPP || rc == EINVAL)
    rc = ::ftruncate(fd, static_cast<off_t>(length)) == 0 ? 0 : errno;
  if (rc != 0) ec = sysError(rc);
  return rc == 0;
}

}  // namespace

ObjectFile::ObjectFile(int fd, std::string path, std::size_t payloadSize, bool createdNew)
    : fd_(fd), path_(std::move(path)), payloadSize_(payloadSize), createdNew_(createdNew) {
  struct stat st {};
  if (::fstat(fd_, &st) == 0) {
    dev_ = st.st_dev;
    ino_ = st.st_ino;
  }
}

ObjectFile::ObjectFile(ObjectFile&& other) noexcept { *this = std::move(other); }

ObjectFile& ObjectFile::operator=(ObjectFile&& other) noexcept {
  if (this != &other) {
    close();
    fd_ = std::exchange(other.fd_, -1);
    dev_ = other.dev_;
    ino_ = other.ino_;
    path_ = std::move(other.path_);
    payloadSize_ = std::exchange(other.payloadSize_, 0);
    createdNew_ = std::exchange(other.createdNew_, false);
    base_ = std::exchange(other.base_, nullptr);
    mappedLength_ = std::exchange(other.mappedLength_, 0);
  }
  return *this;
}

ObjectFile ObjectFile::openAt(const std::string& path, ObjectKind kind, std::size_t minExistingSize,
                              std::error_code& ec) {
  ec.clear();
  int fd = openLive(path, ec);
  if (fd < 0) return {};
  // From here on the descriptor is a reference like any other and is dropped like any other.
  ObjectFile object(fd, path, 0, false);
  Header header{};
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    ec = sysError(errno);
  } else if (!isOwnObject(fd, st, header)) {
    ec = sysError(EBADMSG);
  } else if (header.kind != static_cast<std::uint32_t>(kind)) {
    ec = sysError(EPROTOTYPE);
  } else if (header.payloadSize < minExistingSize) {
    ec = sysError(EBADMSG);
  } else {
    object.payloadSize_ = static_cast<std::size_t>(header.payloadSize);
    return object;
  }
  // A file we cannot use is not ours to remove when our reference to it goes.
  object.path_.clear();
  return {};
}

ObjectFile ObjectFile::createAt(const std::string& dir, const std::string& path, ObjectKind kind,
                                std::size_t payloadSize, const Initialiser& init,
                                std::error_code& ec) {
  ec.clear();
  std::string tempPath;
  int fd = makeNewFile(dir, tempPath, ec);
  if (fd < 0) return {};
  // Nobody else can reach the file yet, so the lock is ours at once; it is taken before the file
  // gets its name so that the named object is never seen without a holder.
  if (::flock(fd, LOCK_SH) != 0) {
    ec = sysError(errno);
    ::close(fd);
    if (!tempPath.empty()) ::unlink(tempPath.c_str());
    return {};
  }
  ObjectFile object(fd, path, payloadSize, true);
  std::size_t length = kObjectHeaderSize + payloadSize;
  if (reserve(fd, length, ec)) object.map(ec);
  if (ec) {
    if (!tempPath.empty()) ::unlink(tempPath.c_str());
    object.path_.clear();  // nothing of ours carries the name
    return {};
  }
  Header header{kMagic, static_cast<std::uint32_t>(kind), payloadSize};
  std::memcpy(object.base_, &header, sizeof header);
  if (init) init(object.map(ec));

  int rc = tempPath.empty()
               ? ::linkat(AT_FDCWD, procPath(fd).c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW)
               : ::link(tempPath.c_str(), path.c_str());
  int linkError = errno;
  if (!tempPath.empty()) ::unlink(tempPath.c_str());
  if (rc != 0) {
    ec = sysError(linkError);
    object.path_.clear();
    return {};
  }
  return object;
}

ObjectFile ObjectFile::createOrOpen(std::string_view name, ObjectKind kind, std::size_t payloadSize,
                                    const Initialiser& init, std::size_t minExistingSize,
                                    std::error_code& ec) {
  ec.clear();
  if (payloadSize > std::numeric_limits<off_t>::max() - kObjectHeaderSize) {
    ec = sysError(EINVAL);
    return {};
  }
  std::filesystem::path dir = liveObjectDirectory(ec);
  if (ec) return {};
  std::filesystem::path path = objectPath(dir, name, ec);
  if (ec) return {};
  bool checkedAgain = false;
  for (int attempt = 0; attempt < kMaxAttempts; ++attempt) {
    ObjectFile existing = openAt(path, kind, minExistingSize, ec);
    if (!ec) return existing;
    if (ec.value() != ENOENT) return {};
    ObjectFile made = createAt(dir, path, kind, payloadSize, init, ec);
    if (!ec) return made;
    if (ec.value() == ENOENT && !checkedAgain) {
      // The directory went since it was checked: check it (and so make it) again, once.
      checkedAgain = true;
      forgetObjectDirectory();
      objectDirectory(ec);
      if (ec) return {};
      continue;
    }
    if (ec.value() != EEXIST) return {};
    // Somebody else made it first: open theirs.
  }
  ec = sysError(EAGAIN);
  return {};
}

ObjectFile ObjectFile::openExisting(std::string_view name, ObjectKind kind,
                                    std::size_t minExistingSize, std::error_code& ec) {
  ec.clear();
  std::filesystem::path dir = liveObjectDirectory(ec);
  if (ec) return {};
  std::filesystem::path path = objectPath(dir, name, ec);
  if (ec) return {};
  return openAt(path, kind, minExistingSize, ec);
}

ObjectFile ObjectFile::duplicate(std::error_code& ec) const {
  ec.clear();
  if (fd_ < 0) {
    ec = sysError(EBADF);
    return {};
  }
  // A new open file description: a dup() would share this reference's lock instead of adding one.
  int fd = ::open(procPath(fd_).c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) {
    ec = sysError(errno);
    return {};
  }
  if (!lockShared(fd, ec)) {
    ::close(fd);
    return {};
  }
  return ObjectFile(fd, path_, payloadSize_, false);
}

std::span<std::byte> ObjectFile::map(std::error_code& ec) {
  ec.clear();
  if (fd_ < 0) {
    ec = sysError(EBADF);
    return {};
  }
  if (base_ == nullptr) {
    std::size_t length = kObjectHeaderSize + payloadSize_;
    void* base = ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_SHARED, fd_, 0);
    if (base == MAP_FAILED) {
      ec = sysError(errno);
      return {};
    }
    base_ = base;
    mappedLength_ = length;
  }
  return {static_cast<std::byte*>(base_) + kObjectHeaderSize, payloadSize_};
}

void ObjectFile::leaveMapped() {
  // A mapping keeps the open file description it was made through, and with it that
  // description's lock. The same pages mapped again in place through a description without a
  // lock leave the lock to fd_ alone, so closing it releases the object as usual. Should that
  // fail, the pages stay as they are and hold the object until the process ends.
  if (base_ != nullptr && fd_ >= 0) {
    int fd = ::open(procPath(fd_).c_str(), O_RDWR | O_CLOEXEC);
    if (fd >= 0) {
      ::mmap(base_, mappedLength_, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_FIXED, fd, 0);
      ::close(fd);
    }
  }
  base_ = nullptr;
  mappedLength_ = 0;
}

void ObjectFile::unmap() {
  if (base_ != nullptr) ::munmap(base_, mappedLength_);
  base_ = nullptr;
  mappedLength_ = 0;
}

void ObjectFile::close() {
  unmap();
  if (fd_ < 0) return;
  // The probe goes through an open file description of its own: the one of fd_ may be shared
  // with a forked child, whose reference must keep the object alive after ours is gone.
  int probe = path_.empty() ? -1 : ::open(procPath(fd_).c_str(), O_RDONLY | O_CLOEXEC);
  ::close(fd_);
  fd_ = -1;
  if (probe >= 0) {
    // An exclusive lock is granted only when no reference remains in any process; while we hold
    // it nobody can remove the name or make a new object under it, so the check and the
    // removal cannot be split by another process.
    if (::flock(probe, LOCK_EX | LOCK_NB) == 0 && pathNames(path_, dev_, ino_)) {
      ::unlink(path_.c_str());
    }
    ::close(probe);
  }
  path_.clear();
  payloadSize_ = 0;
  createdNew_ = false;
}

}  // namespace merl::named
