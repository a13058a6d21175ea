#pragma once
// A named file mapping: a block of shared memory that processes of the same user find by name.
//
// The block exists while some process holds a NamedFileMapping or a MappedView of it; the last
// one to go removes it, and a process that dies holding one leaves nothing behind. A new block's
// bytes are zero. Names are any non-empty byte string (case kept); see named_object_file.h for
// the error codes.
//
//   std::error_code ec;
//   auto mapping = merl::named::NamedFileMapping::create("/SHAREMEM/x", 64, ec);
//   auto view = mapping.mapView(ec);   // view.data(), view.size() == 64
//   mapping.close();                   // the block lives on while the view does

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

#include "platform/named/named_object_file.h"

namespace merl::named {

// A mapped view of a named file mapping. It is a reference of its own: the block lives at least
// as long as the view, whatever happens to the handle it came from.
class MappedView {
 public:
  MappedView() = default;
  MappedView(MappedView&& other) noexcept
      : file_(std::move(other.file_)), bytes_(std::exchange(other.bytes_, {})) {}
  MappedView& operator=(MappedView&& other) noexcept {
    file_ = std::move(other.file_);
    bytes_ = std::exchange(other.bytes_, {});
    return *this;
  }

  bool valid() const { return file_.valid(); }
  std::byte* data() const { return bytes_.data(); }
  // The block's size as its creator made it, which may differ from what an opener asked for.
  std::size_t size() const { return bytes_.size(); }
  std::span<std::byte> bytes() const { return bytes_; }
  // Equal for every view and handle of the same block (the device and inode of its file).
  std::pair<dev_t, ino_t> identity() const { return file_.identity(); }

  // Unmaps the view and drops its reference.
  void close();
  // Drops the reference but leaves the bytes mapped in this process for good: for a process that
  // is ending while other threads may still use them. The block goes when its other references
  // do, as after close().
  void closeKeepingMemory() {
    file_.leaveMapped();
    close();
  }

 private:
  friend class NamedFileMapping;
  ObjectFile file_;
  std::span<std::byte> bytes_;
};

class NamedFileMapping {
 public:
  NamedFileMapping() = default;

  // Opens the mapping `name`, or creates it with `size` zero bytes when it does not exist
  // (alreadyExisted() then false). An existing mapping keeps its size and bytes. size 0 is EINVAL.
  static NamedFileMapping create(std::string_view name, std::size_t size, std::error_code& ec);

  // Opens an existing mapping; ENOENT when none of that name exists.
  static NamedFileMapping open(std::string_view name, std::error_code& ec);

  bool valid() const { return file_.valid(); }
  bool alreadyExisted() const { return file_.valid() && !file_.createdNew(); }
  std::size_t size() const { return file_.payloadSize(); }

  // A nonzero 32-bit number that names this handle in this process for as long as it is open
  // (for layouts that keep a handle in a 32-bit slot).
  std::uint32_t token() const { return static_cast<std::uint32_t>(file_.descriptor()) + 1; }

  // Maps the whole block, read/write and shared.
  MappedView mapView(std::error_code& ec) const;

  void close() { file_.close(); }

 private:
  friend class UnheldMapping;
  ObjectFile file_;
};

// The bytes of a named file mapping mapped without holding the block: the block goes when its
// handles and views in every process are gone, as if this mapping were not there, while its bytes
// stay mapped here until this object goes. For a reader that looks at a block another process
// holds again and again, without mapping it anew each time. Movable; one thread at a time.
class UnheldMapping {
 public:
  UnheldMapping() = default;
  // Maps the block `name`; ENOENT when none of that name exists.
  static UnheldMapping map(std::string_view name, std::error_code& ec);
  UnheldMapping(UnheldMapping&& other) noexcept { *this = std::move(other); }
  UnheldMapping& operator=(UnheldMapping&& other) noexcept;
  ~UnheldMapping() { unmap(); }

  bool valid() const { return base_ != nullptr; }
  // The block's bytes, as many as its creator made.
  std::span<std::byte> bytes() const { return bytes_; }
  // Whether the block's name still names the block of these bytes: false once the name has been
  // removed (by the block's last holder, or by the next look at a name whose holders died) or
  // given to another block.
  bool named() const;

 private:
  void unmap();
  void* base_ = nullptr;
  std::size_t length_ = 0;
  std::span<std::byte> bytes_;
  std::shared_ptr<const ObjectFolder> folder_;  // the block's folder and file name there
  std::string name_;
  dev_t dev_ = 0;
  ino_t ino_ = 0;
};

}  // namespace merl::named
