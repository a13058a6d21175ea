#pragma once
// What the request library itself needs to know of a named shared-memory block beyond the
// exported functions (declared in request/ktxcreq.h).

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <utility>

namespace merl::request {

// The data bytes behind `address`, a view of this process; 0 for any other address. Readers of
// a block that another process made use it to bound what they read.
std::size_t namedSharedMemSize(const void* address);

// Who made the block behind `address`, a view of this process (from its header): the maker's
// process id, and the block's identity (equal for every view of the same block). pid 0 for any
// other address.
struct BlockMaker {
  std::uint32_t pid = 0;
  std::pair<dev_t, ino_t> block{};
};
BlockMaker namedSharedMemMaker(const void* address);

// Whether two known makers (pid not 0) are the same process with the same block.
inline bool sameMaker(const BlockMaker& a, const BlockMaker& b) {
  return a.pid != 0 && a.pid == b.pid && a.block == b.block;
}

// Whether this process holds a view of the block `block` (a BlockMaker's). Thread-safe.
bool namedSharedMemViewHeld(std::pair<dev_t, ino_t> block);

}  // namespace merl::request
