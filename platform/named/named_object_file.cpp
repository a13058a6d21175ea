#include "platform/named/named_object_file.h"

#include <dirent.h>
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

// Whether `name` in `folder` is the file `dev`/`ino`.
bool names(const ObjectFolder& folder, const std::string& name, dev_t dev, ino_t ino) {
  struct stat st {};
  return ::fstatat(folder.descriptor(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
         st.st_dev == dev && st.st_ino == ino;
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
void removeGuardedSocketOf(int fd, const ObjectFolder& folder, const Header& header) {
  if (header.kind != static_cast<std::uint32_t>(ObjectKind::kSocketGuard)) return;
  // The payload holds a file name: what lies beyond a file name's room is never needed.
  std::vector<std::byte> payload(
      static_cast<std::size_t>(std::min<std::uint64_t>(header.payloadSize, NAME_MAX + 1)));
  const ssize_t got = ::pread(fd, payload.data(), payload.size(), kObjectHeaderSize);
  if (got == static_cast<ssize_t>(payload.size())) removeGuardedSocket(folder, payload);
}

enum class Abandoned { kHeld, kRemoved, kRenamed, kFailed, kNotObject };

// Removes the object file open as fd (found as `name` in `folder`, with status st) when nobody
// holds it: its holders died without removing it. It goes as the last of them would have made it
// go; the exclusive lock keeps everyone else from removing or reusing it meanwhile. kRenamed:
// nobody held it, but the name is another file's by now. kFailed: the lock failed (errno).
// kNotObject: the file is not an object of ours, and is left as it is.
Abandoned removeIfAbandoned(int fd, const ObjectFolder& folder, const std::string& name,
                            const struct stat& st) {
  Header header{};
  if (!isOwnObject(fd, st, header)) return Abandoned::kNotObject;
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0)
    return errno == EWOULDBLOCK || errno == EINTR ? Abandoned::kHeld : Abandoned::kFailed;
  const bool same = names(folder, name, st.st_dev, st.st_ino);
  if (same) {
    removeGuardedSocketOf(fd, folder, header);
    ::unlinkat(folder.descriptor(), name.c_str(), 0);
  }
  return same ? Abandoned::kRemoved : Abandoned::kRenamed;
}

}  // namespace

// The folders swept in this process, by device and inode: one record for the whole process
// (processWide), not one per library.
struct [[gnu::visibility("default")]] SweptDirectories {
  std::mutex lock;
  std::set<std::pair<dev_t, ino_t>> swept;  // guarded by lock
};

namespace {

// Removes every object of `folder` that nobody holds, once per folder and process: the objects
// of processes that died (and what they held, a password for one) do not stay until somebody
// opens the same name again. Only objects of ours are touched (removeIfAbandoned); files whose
// names start with a dot are never objects, and other files are not opened at all.
void removeAbandonedObjectsOnce(const ObjectFolder& folder) {
  SweptDirectories& directories = processWide<SweptDirectories>();
  {
    std::lock_guard guard(directories.lock);
    if (!directories.swept.insert(folder.identity()).second) return;
  }
  // A listing of its own: reading entries moves its descriptor's position.
  const int listing = ::openat(folder.descriptor(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listing < 0) return;
  DIR* entries = ::fdopendir(listing);
  if (entries == nullptr) {
    ::close(listing);
    return;
  }
  while (const dirent* entry = ::readdir(entries)) {
    const std::string name = entry->d_name;
    if (name.starts_with('.') || (entry->d_type != DT_REG && entry->d_type != DT_UNKNOWN)) continue;
    const int fd =
        ::openat(folder.descriptor(), name.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) continue;
    struct stat st {};
    if (::fstat(fd, &st) == 0) removeIfAbandoned(fd, folder, name, st);
    ::close(fd);
  }
  ::closedir(entries);
}

// The object folder, cleared of abandoned objects at its first use in this process.
std::shared_ptr<const ObjectFolder> liveObjectFolder(std::error_code& ec) {
  std::shared_ptr<const ObjectFolder> folder = objectFolder(ec);
  if (folder) removeAbandonedObjectsOnce(*folder);
  return folder;
}

// After a look-up in `folder` that found nothing: the folder now at its path, cleared of
// abandoned objects, when the one held has gone (objectFolderAfterMiss). Else null with ec:
// ENOENT when the look-up's answer stands, the folder's fault when the one there cannot be used.
std::shared_ptr<const ObjectFolder> liveObjectFolderAfterMiss(const ObjectFolder& folder,
                                                              std::error_code& ec) {
  std::shared_ptr<const ObjectFolder> again = objectFolderAfterMiss(folder, ec);
  if (again) removeAbandonedObjectsOnce(*again);
  if (!again && !ec) ec = sysError(ENOENT);
  return again;
}

// Opens the object file `name` of `folder` and takes a shared lock on it: the descriptor, or -1
// with ec (ENOENT when there is no live object of that name).
int openLive(const ObjectFolder& folder, const std::string& name, std::error_code& ec) {
  for (int attempt = 0; attempt < kMaxAttempts; ++attempt) {
    int fd = ::openat(folder.descriptor(), name.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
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
    const Abandoned abandoned = removeIfAbandoned(fd, folder, name, st);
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
    if (names(folder, name, st.st_dev, st.st_ino)) return fd;
    ::close(fd);
  }
  ec = sysError(EAGAIN);
  return -1;
}

// An unnamed file in `folder` (or, where the file system cannot make one, a file under a private
// temporary name returned in tempName, which starts with a dot and so is never an object name).
int makeNewFile(const ObjectFolder& folder, std::string& tempName, std::error_code& ec) {
  tempName.clear();
  int fd = ::openat(folder.descriptor(), ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd >= 0) return fd;
  if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
    ec = sysError(errno);
    return -1;
  }
  static std::atomic<unsigned> counter{0};
  for (int attempt = 0; attempt < kMaxAttempts; ++attempt) {
    tempName = ".new-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
    fd = ::openat(folder.descriptor(), tempName.c_str(), O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC,
                  0600);
    if (fd >= 0) return fd;
    if (errno != EEXIST) break;
  }
  ec = sysError(errno);
  tempName.clear();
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

ObjectFile::ObjectFile(int fd, std::shared_ptr<const ObjectFolder> folder, std::string name,
                       std::size_t payloadSize, bool createdNew)
    : fd_(fd),
      folder_(std::move(folder)),
      name_(std::move(name)),
      payloadSize_(payloadSize),
      createdNew_(createdNew) {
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
    folder_ = std::move(other.folder_);
    name_ = std::move(other.name_);
    payloadSize_ = std::exchange(other.payloadSize_, 0);
    createdNew_ = std::exchange(other.createdNew_, false);
    base_ = std::exchange(other.base_, nullptr);
    mappedLength_ = std::exchange(other.mappedLength_, 0);
  }
  return *this;
}

ObjectFile ObjectFile::openAt(const std::shared_ptr<const ObjectFolder>& folder,
                              const std::string& name, ObjectKind kind, std::size_t minExistingSize,
                              std::error_code& ec) {
  ec.clear();
  int fd = openLive(*folder, name, ec);
  if (fd < 0) return {};
  // From here on the descriptor is a reference like any other and is dropped like any other.
  ObjectFile object(fd, folder, name, 0, false);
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
  object.name_.clear();
  return {};
}

ObjectFile ObjectFile::createAt(const std::shared_ptr<const ObjectFolder>& folder,
                                const std::string& name, ObjectKind kind, std::size_t payloadSize,
                                const Initialiser& init, std::error_code& ec) {
  ec.clear();
  const int dir = folder->descriptor();
  std::string tempName;
  int fd = makeNewFile(*folder, tempName, ec);
  if (fd < 0) return {};
  // Nobody else can reach the file yet, so the lock is ours at once; it is taken before the file
  // gets its name so that the named object is never seen without a holder.
  if (::flock(fd, LOCK_SH) != 0) {
    ec = sysError(errno);
    ::close(fd);
    if (!tempName.empty()) ::unlinkat(dir, tempName.c_str(), 0);
    return {};
  }
  ObjectFile object(fd, folder, name, payloadSize, true);
  std::size_t length = kObjectHeaderSize + payloadSize;
  if (reserve(fd, length, ec)) object.map(ec);
  if (ec) {
    if (!tempName.empty()) ::unlinkat(dir, tempName.c_str(), 0);
    object.name_.clear();  // nothing of ours carries the name
    return {};
  }
  Header header{kMagic, static_cast<std::uint32_t>(kind), payloadSize};
  std::memcpy(object.base_, &header, sizeof header);
  if (init) init(object.map(ec));

  int rc = tempName.empty()
               ? ::linkat(AT_FDCWD, procPath(fd).c_str(), dir, name.c_str(), AT_SYMLINK_FOLLOW)
               : ::linkat(dir, tempName.c_str(), dir, name.c_str(), 0);
  int linkError = errno;
  if (!tempName.empty()) ::unlinkat(dir, tempName.c_str(), 0);
  if (rc != 0) {
    ec = sysError(linkError);
    object.name_.clear();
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
  std::shared_ptr<const ObjectFolder> folder = liveObjectFolder(ec);
  if (ec) return {};
  const std::string file = objectFileName(name, ec);
  if (ec) return {};
  bool lookedAgain = false;
  for (int attempt = 0; attempt < kMaxAttempts; ++attempt) {
    ObjectFile existing = openAt(folder, file, kind, minExistingSize, ec);
    if (!ec) return existing;
    if (ec.value() != ENOENT) return {};
    ObjectFile made = createAt(folder, file, kind, payloadSize, init, ec);
    if (!ec) return made;
    if (ec.value() == ENOENT && !lookedAgain) {
      // The folder went since it was checked: the one at its path now is checked (made when
      // missing) and used, once.
      lookedAgain = true;
      std::shared_ptr<const ObjectFolder> again = liveObjectFolderAfterMiss(*folder, ec);
      if (!again) return {};
      folder = std::move(again);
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
  std::shared_ptr<const ObjectFolder> folder = liveObjectFolder(ec);
  if (ec) return {};
  const std::string file = objectFileName(name, ec);
  if (ec) return {};
  ObjectFile found = openAt(folder, file, kind, minExistingSize, ec);
  if (ec.value() != ENOENT) return found;
  // Nothing of that name, unless the folder went since it was checked: then the one at its path
  // now is checked and looked in.
  std::shared_ptr<const ObjectFolder> again = liveObjectFolderAfterMiss(*folder, ec);
  if (!again) return {};
  return openAt(again, file, kind, minExistingSize, ec);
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
  return ObjectFile(fd, folder_, name_, payloadSize_, false);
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
  int probe = name_.empty() ? -1 : ::open(procPath(fd_).c_str(), O_RDONLY | O_CLOEXEC);
  ::close(fd_);
  fd_ = -1;
  if (probe >= 0) {
    // An exclusive lock is granted only when no reference remains in any process; while we hold
    // it nobody can remove the name or make a new object under it, so the check and the
    // removal cannot be split by another process.
    if (::flock(probe, LOCK_EX | LOCK_NB) == 0 && names(*folder_, name_, dev_, ino_)) {
      ::unlinkat(folder_->descriptor(), name_.c_str(), 0);
    }
    ::close(probe);
  }
  folder_.reset();
  name_.clear();
  payloadSize_ = 0;
  createdNew_ = false;
}

}  // namespace merl::named
