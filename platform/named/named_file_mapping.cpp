#include "platform/named/named_file_mapping.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <tuple>

#include "platform/named/named_object_dir.h"

namespace merl::named {

void MappedView::close() {
  bytes_ = {};
  file_.close();
}

NamedFileMapping NamedFileMapping::create(std::string_view name, std::size_t size,
                                          std::error_code& ec) {
  NamedFileMapping mapping;
  if (size == 0) {
    ec.assign(EINVAL, std::system_category());
    return mapping;
  }
  mapping.file_ = ObjectFile::createOrOpen(name, ObjectKind::kFileMapping, size, {}, 0, ec);
  mapping.file_.unmap();  // a handle needs no mapping of its own; views make theirs
  return mapping;
}

NamedFileMapping NamedFileMapping::open(std::string_view name, std::error_code& ec) {
  NamedFileMapping mapping;
  mapping.file_ = ObjectFile::openExisting(name, ObjectKind::kFileMapping, 0, ec);
  return mapping;
}

MappedView NamedFileMapping::mapView(std::error_code& ec) const {
  MappedView view;
  view.file_ = file_.duplicate(ec);
  if (ec) return view;
  view.bytes_ = view.file_.map(ec);
  if (ec) view.close();
  return view;
}

UnheldMapping UnheldMapping::map(std::string_view name, std::error_code& ec) {
  UnheldMapping mapping;
  NamedFileMapping handle = NamedFileMapping::open(name, ec);
  if (ec) return mapping;
  // Mapped through an open file description of its own, which holds no lock: the handle's lock
  // is the reference, and it goes with the handle below, while the mapping stays.
  const int fd = ::open(("/proc/self/fd/" + std::to_string(handle.file_.descriptor())).c_str(),
                        O_RDWR | O_CLOEXEC);
  if (fd < 0) {
    ec.assign(errno, std::system_category());
    return mapping;
  }
  const std::size_t length = kObjectHeaderSize + handle.size();
  void* base = ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  const int mapError = errno;
  ::close(fd);
  if (base == MAP_FAILED) {
    ec.assign(mapError, std::system_category());
    return mapping;
  }
  mapping.base_ = base;
  mapping.length_ = length;
  mapping.bytes_ = {static_cast<std::byte*>(base) + kObjectHeaderSize, handle.size()};
  mapping.folder_ = handle.file_.folder();
  mapping.name_ = handle.file_.fileName();
  std::tie(mapping.dev_, mapping.ino_) = handle.file_.identity();
  return mapping;
}

UnheldMapping& UnheldMapping::operator=(UnheldMapping&& other) noexcept {
  if (this != &other) {
    unmap();
    base_ = std::exchange(other.base_, nullptr);
    length_ = std::exchange(other.length_, 0);
    bytes_ = std::exchange(other.bytes_, {});
    folder_ = std::move(other.folder_);
    name_ = std::move(other.name_);
    dev_ = other.dev_;
    ino_ = other.ino_;
  }
  return *this;
}

bool UnheldMapping::named() const {
  struct stat st {};
  return base_ != nullptr &&
         ::fstatat(folder_->descriptor(), name_.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
         st.st_dev == dev_ && st.st_ino == ino_;
}

void UnheldMapping::unmap() {
  if (base_ != nullptr) ::munmap(base_, length_);
  base_ = nullptr;
  length_ = 0;
  bytes_ = {};
}

}  // namespace merl::named
