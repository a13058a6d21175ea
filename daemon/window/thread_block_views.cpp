#include "daemon/window/thread_block_views.h"

#include <algorithm>
#include <system_error>

#include "common/daemon_blocks.h"

namespace merl::daemon {

ThreadBlockView::ThreadBlockView(named::UnheldMapping mapping) : mapping_(std::move(mapping)) {
  const auto bytes = mapping_.bytes().subspan(daemonblocks::kNamedSharedMemHeaderSize);
  data_ = {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()};
}

std::shared_ptr<const ThreadBlockView> ThreadBlockViews::view(std::uint64_t threadId) {
  ++uses_;
  const auto kept = std::find_if(kept_.begin(), kept_.end(),
                                 [&](const Kept& k) { return k.threadId == threadId; });
  if (kept != kept_.end()) {
    if (kept->view->current()) {
      kept->lastUse = uses_;
      return kept->view;
    }
    kept_.erase(kept);
  }
  std::error_code ec;
  named::UnheldMapping mapping =
      named::UnheldMapping::map(daemonblocks::threadBlockName(threadId), ec);
  if (ec || mapping.bytes().size() < daemonblocks::kNamedSharedMemHeaderSize) return nullptr;
  auto view = std::make_shared<const ThreadBlockView>(std::move(mapping));
  if (kept_.size() >= kKept)
    kept_.erase(std::min_element(kept_.begin(), kept_.end(), [](const Kept& a, const Kept& b) {
      return a.lastUse < b.lastUse;
    }));
  kept_.push_back({threadId, view, uses_});
  return view;
}

}  // namespace merl::daemon
