#pragma once
// The block queue: the threads of one process take turns, first come first served, at the start
// of a host request that must not overlap with another (the block-mode opens while they acquire
// the server's channel, the project queries for their whole run).
//
// A caller holds a ticket, the number (1 to 100) of its slot in a ring of 100 slots; 0 means not
// in the queue. The queue is per process; every operation on it holds the named lock "HSRVADEB"
// for its short duration. A waiter waits on the wait object of the slot ahead of its own, which
// the holder of that slot signals when it clears. The exported functions (AdeBlockSet,
// AdeBlockWait, AdeBlockClear, AdeExitProc) are declared in request/ktxcreq.h.

#include <cstdint>

namespace merl::request {

using BlockTicket = std::uint32_t;

inline constexpr int kBlockSlots = 100;
inline constexpr int kBlockBusy = 20;
inline constexpr int kBlockNotHead = 134;
inline constexpr int kBlockFailed = -300;

// The queue without the server checks of AdeBlockSet: joins (0, 20 with noWait and a queue that
// is not empty, -300 no queue or 100 tickets outstanding), waits for the ticket's turn (0; 20
// with noWait when it would have to wait; -300 the lock or the bounded wait failed: the ticket
// then leaves the queue, so that it never blocks its followers) and clears (0, 134 not the head,
// -300). Thread-safe.
int joinBlockQueue(bool noWait, BlockTicket* ticket);
int waitBlockTurn(BlockTicket ticket, bool noWait);
int clearBlockTicket(BlockTicket ticket);

// A turn in the block queue for one guarded step. With `held` 0 the guard joins and waits with a
// new ticket (AdeBlockWait) and clears it when released or destroyed, whatever happened
// meanwhile; with a ticket the caller already holds it only waits for that ticket's turn and
// leaves joining and clearing to the caller.
class BlockTurn {
 public:
  BlockTurn(const char* server, std::uint32_t flags, BlockTicket held);
  ~BlockTurn() { release(); }
  BlockTurn(const BlockTurn&) = delete;
  BlockTurn& operator=(const BlockTurn&) = delete;

  // 0 when the turn is ours; else AdeBlockWait's code.
  int rc() const { return rc_; }
  // Gives the ticket taken here back (once); nothing for a ticket of the caller.
  void release();

 private:
  BlockTicket taken_ = 0;
  int rc_;
};

}  // namespace merl::request
