#pragma once
// The common ground of every named object: one file in the object directory (named_object_dir.h)
// that starts with a small header {magic, kind, payload size} and carries the object's payload
// behind it.
//
// Lifetime: every reference (a handle or a mapped view) keeps its own descriptor with a shared
// flock on the file. The object exists exactly while such a lock is held: the reference that
// goes last removes the file, and a file that nobody holds (its holders died) counts as absent
// and is removed by the next process that finds it or that uses the directory for the first
// time. Only files that prove to be objects of ours are ever removed that way: regular files of
// the effective user that start with the header of a known kind. Creation is atomic: a new object
// is built in an unnamed file and linked under its name only when complete, so nobody ever sees a
// half-made object, and an object that may be in use is never initialised again.
//
// Descriptors are close-on-exec, so programs started by this one hold nothing. A child made by
// fork() alone shares every reference of its parent until it ends.
//
// Errors are std::error_code values of the system category (the errno of the failing call):
// ENOENT the object does not exist, EPROTOTYPE the name belongs to an object of another kind,
// EBADMSG the file is not a named object of ours.
//
// An ObjectFile is not safe for concurrent use from several threads; distinct ObjectFiles are.

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

namespace merl::named {

class ObjectFolder;

// kSocketGuard: the claim on a socket file of the directory (named_socket_guard.h); when it is
// removed as abandoned, the socket it names goes with it.
enum class ObjectKind : std::uint32_t {
  kFileMapping = 1,
  kMutex = 2,
  kEvent = 3,
  kSocketGuard = 4
};

// Offset of the payload in the file (one cache line, which also aligns a mutex or futex word).
inline constexpr std::size_t kObjectHeaderSize = 64;

class ObjectFile {
 public:
  // Fills the payload of an object that is being created; it is all zero on entry.
  using Initialiser = std::function<void(std::span<std::byte> payload)>;

  ObjectFile() = default;
  ObjectFile(ObjectFile&& other) noexcept;
  ObjectFile& operator=(ObjectFile&& other) noexcept;
  ObjectFile(const ObjectFile&) = delete;
  ObjectFile& operator=(const ObjectFile&) = delete;
  ~ObjectFile() { close(); }

  // Opens the object `name` of `kind`, or creates it with `payloadSize` zero bytes (and `init`
  // run over them) when it does not exist. An existing object keeps its own payload size and
  // contents; createdNew() tells the two cases apart. A kind whose payload has a fixed layout
  // passes `minExistingSize`: an existing object with a smaller payload is refused (EBADMSG).
  static ObjectFile createOrOpen(std::string_view name, ObjectKind kind, std::size_t payloadSize,
                                 const Initialiser& init, std::size_t minExistingSize,
                                 std::error_code& ec);

  // Opens an existing object; ENOENT when there is none.
  static ObjectFile openExisting(std::string_view name, ObjectKind kind,
                                 std::size_t minExistingSize, std::error_code& ec);

  // A further reference to the same object with a descriptor and lock of its own, so that it
  // keeps the object alive after this one is closed.
  ObjectFile duplicate(std::error_code& ec) const;

  bool valid() const { return fd_ >= 0; }
  bool createdNew() const { return createdNew_; }
  std::size_t payloadSize() const { return payloadSize_; }
  int descriptor() const { return fd_; }

  // Maps the whole object (shared, read/write) once and returns its payload; an empty span with
  // ec set when the mapping fails. The mapping lasts until unmap() or close().
  std::span<std::byte> map(std::error_code& ec);
  void unmap();
  // Forgets the mapping without unmapping it: its pages stay in this process for good, for
  // memory that something of the process may still point into. They no longer count as a
  // reference: the object goes when its references do.
  void leaveMapped();

  // Device and inode of the object's file: equal for every reference to the same object.
  std::pair<dev_t, ino_t> identity() const { return {dev_, ino_}; }
  // The folder that holds the object's file, and the file's name there.
  const std::shared_ptr<const ObjectFolder>& folder() const { return folder_; }
  const std::string& fileName() const { return name_; }

  // Drops this reference: unmaps, releases the lock and removes the file when no other
  // reference in any process remains. Does nothing on an invalid object.
  void close();

 private:
  ObjectFile(int fd, std::shared_ptr<const ObjectFolder> folder, std::string name,
             std::size_t payloadSize, bool createdNew);
  static ObjectFile openAt(const std::shared_ptr<const ObjectFolder>& folder,
                           const std::string& name, ObjectKind kind, std::size_t minExistingSize,
                           std::error_code& ec);
  static ObjectFile createAt(const std::shared_ptr<const ObjectFolder>& folder,
                             const std::string& name, ObjectKind kind, std::size_t payloadSize,
                             const Initialiser& init, std::error_code& ec);

  int fd_ = -1;
  dev_t dev_ = 0;
  ino_t ino_ = 0;
  std::shared_ptr<const ObjectFolder> folder_;
  std::string name_;  // empty when the file is not ours to remove
  std::size_t payloadSize_ = 0;
  bool createdNew_ = false;
  void* base_ = nullptr;
  std::size_t mappedLength_ = 0;
};

}  // namespace merl::named
