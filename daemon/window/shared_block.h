#pragma once
// A view of a named shared-memory block that another process made (an 8-byte header {mapping
// handle token, creator process id}, then the data), for the blocks that the daemon's user
// messages name. Its data is bounded by the mapping, so nothing past the block is ever read.
//
// The view keeps the block alive until it is released or destroyed, whatever its maker does
// meanwhile. Movable; one thread at a time.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "platform/named/named_file_mapping.h"

namespace merl::daemon {

class SharedBlockView {
 public:
  // The block of that name; nullopt when none exists or it has no room for its header.
  static std::optional<SharedBlockView> open(const std::string& name);

  // The data bytes after the header, as many as the block holds.
  std::span<std::uint8_t> data() const { return data_; }
  // Unmaps the view; data() is empty afterwards.
  void release() {
    view_.close();
    data_ = {};
  }

 private:
  explicit SharedBlockView(named::MappedView view);
  named::MappedView view_;
  std::span<std::uint8_t> data_;
};

}  // namespace merl::daemon
