#include "daemon/window/shared_block.h"

#include "common/daemon_blocks.h"

namespace merl::daemon {

std::optional<SharedBlockView> SharedBlockView::open(const std::string& name) {
  std::error_code ec;
  auto mapping = named::NamedFileMapping::open(name, ec);
  if (ec) return std::nullopt;
  auto view = mapping.mapView(ec);
  if (ec || view.size() < daemonblocks::kNamedSharedMemHeaderSize) return std::nullopt;
  return SharedBlockView(std::move(view));
}

SharedBlockView::SharedBlockView(named::MappedView view) : view_(std::move(view)) {
  const auto bytes = view_.bytes().subspan(daemonblocks::kNamedSharedMemHeaderSize);
  data_ = {reinterpret_cast<std::uint8_t*>(bytes.data()), bytes.size()};
}

}  // namespace merl::daemon
