#pragma once
// The daemon's views of the requesters' thread blocks ("/SHAREMEM/" + thread id: the request and
// put blocks of messages 5010 and 5015), kept mapped from one message to the next. A requester
// keeps its block for as long as its thread sends, so a transfer's requests and upload pieces
// come in the same block; mapping and unmapping it for each of them would cost the daemon more
// than the rest of the message.
//
// A kept view does not hold its block (named::UnheldMapping): when its requester lets the block
// go, the block goes as if the daemon had no view of it, the requester's next block of that name
// is a new one, and the next message of that thread maps the new one. A view handed out stays
// mapped for as long as it is held (an upload worker reads its piece from it), whatever becomes of
// the block or the kept views meanwhile.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "platform/named/named_file_mapping.h"

namespace merl::daemon {

class ThreadBlockView {
 public:
  explicit ThreadBlockView(named::UnheldMapping mapping);
  // The data bytes after the block's 8-byte header, as many as the block holds.
  std::span<const std::uint8_t> data() const { return data_; }
  // Whether the thread's block is still the one of this view.
  bool current() const { return mapping_.named(); }

 private:
  named::UnheldMapping mapping_;
  std::span<const std::uint8_t> data_;
};

// The kept views, of the threads that sent last. One thread at a time (the window thread).
class ThreadBlockViews {
 public:
  static constexpr std::size_t kKept = 16;

  // A view of the block of `threadId` as its name names it now; null when no block of that name
  // exists or it has no room for its header.
  std::shared_ptr<const ThreadBlockView> view(std::uint64_t threadId);

 private:
  struct Kept {
    std::uint64_t threadId;
    std::shared_ptr<const ThreadBlockView> view;
    std::uint64_t lastUse;
  };
  std::vector<Kept> kept_;  // at most kKept; the one used least lately makes room
  std::uint64_t uses_ = 0;
};

}  // namespace merl::daemon
