#include "platform/named/named_file_mapping.h"

#include <cerrno>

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

}  // namespace merl::named
