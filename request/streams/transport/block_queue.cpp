// The process's block queue and its exported functions.

#include "request/streams/transport/block_queue.h"

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <utility>

#include "common/request_protocol.h"
#include "platform/ktxcglob/shared_data.h"
#include "registry/ktxccdlg.h"
#include "request/export_frame.h"
#include "request/ktxcreq.h"
#include "request/streams/transport/named_locks.h"

namespace merl::request {

namespace {

// An auto-resetting event: a signal lets exactly one wait pass, also a wait that starts after it.
class WaitObject {
 public:
  void signal() {
    {
      std::lock_guard guard(lock_);
      set_ = true;
    }
    wake_.notify_one();
  }
  // True when a signal came before the deadline (and is used up).
  bool wait(std::chrono::steady_clock::time_point deadline) {
    std::unique_lock guard(lock_);
    if (!wake_.wait_until(guard, deadline, [this] { return set_; })) return false;
    set_ = false;
    return true;
  }

 private:
  std::mutex lock_;  // guards set_
  std::condition_variable wake_;
  bool set_ = false;
};

// The queue block: head and tail are slot numbers (1 to 100), head 0 until the first join. A slot
// holds its wait object while a ticket is outstanding in it. Waiters keep their own reference to
// the object they wait on, so dropping the block never pulls an object from under a waiter.
struct QueueBlock {
  BlockTicket head = 0;
  BlockTicket tail = 0;
  std::array<std::shared_ptr<WaitObject>, kBlockSlots> slots;
  // A ticket whose holder gave up waiting: it leaves the queue as soon as it reaches the head.
  std::array<bool, kBlockSlots> abandoned{};

  std::shared_ptr<WaitObject>& slot(BlockTicket ticket) { return slots[ticket - 1]; }
  bool empty() const { return head == 0 || !slots[head - 1]; }
};

// Made at the first join, dropped by AdeExitProc; reached only with "HSRVADEB" held.
QueueBlock* queue = nullptr;

BlockTicket after(BlockTicket ticket) { return ticket % kBlockSlots + 1; }
BlockTicket before(BlockTicket ticket) { return ticket == 1 ? kBlockSlots : ticket - 1; }
bool validTicket(BlockTicket ticket) { return ticket >= 1 && ticket <= kBlockSlots; }

// Holds "HSRVADEB" for its scope; held() tells whether it was obtained.
class QueueLock {
 public:
  QueueLock() : held_(takeNamedLock(queueLock())) {}
  ~QueueLock() {
    if (held_) queueLock().release();
  }
  QueueLock(const QueueLock&) = delete;
  QueueLock& operator=(const QueueLock&) = delete;
  bool held() const { return held_; }

 private:
  bool held_;
};

// The head leaves: the head moves on (or the queue becomes empty, and every slot lets its wait
// object go) and the holder behind it is let go. Heads that were abandoned leave in turn.
void clearHead(QueueBlock& block) {
  do {
    const std::shared_ptr<WaitObject> leaving = block.slot(block.head);
    block.abandoned[block.head - 1] = false;
    if (block.head == block.tail) {
      for (auto& object : block.slots) object.reset();
    } else {
      block.head = after(block.head);
    }
    leaving->signal();
  } while (!block.empty() && block.abandoned[block.head - 1]);
}

// A ticket that stops waiting: it leaves at once at the head, else when it gets there.
void leave(QueueBlock& block, BlockTicket ticket) {
  if (block.empty() || !block.slot(ticket)) return;
  if (ticket == block.head)
    clearHead(block);
  else
    block.abandoned[ticket - 1] = true;
}

}  // namespace

int joinBlockQueue(bool noWait, BlockTicket* ticket) {
  QueueLock lock;
  if (!lock.held()) return kBlockFailed;
  if (queue == nullptr) queue = new (std::nothrow) QueueBlock;
  if (queue == nullptr) return kBlockFailed;
  const bool empty = queue->empty();
  BlockTicket slot = 1;
  if (!empty) {
    if (noWait) return kBlockBusy;
    slot = after(queue->tail);
    if (slot == queue->head) return kBlockFailed;  // 100 tickets outstanding
  }
  // Every holder gets a fresh wait object: a signal left in the slot by an earlier holder, whose
  // follower found itself at the head without waiting, must not let this holder's follower pass.
  std::shared_ptr<WaitObject> object(new (std::nothrow) WaitObject);
  if (!object) return kBlockFailed;
  queue->slot(slot) = std::move(object);
  queue->abandoned[slot - 1] = false;
  if (empty) queue->head = slot;
  queue->tail = slot;
  *ticket = slot;
  return 0;
}

int waitBlockTurn(BlockTicket ticket, bool noWait) {
  std::shared_ptr<WaitObject> ahead;
  {
    QueueLock lock;
    if (!lock.held() || queue == nullptr || !validTicket(ticket)) return kBlockFailed;
    if (queue->empty() || ticket == queue->head) return 0;
    if (noWait) return kBlockBusy;
    ahead = queue->slot(before(ticket));
    if (!ahead) return 0;
  }
  // The wait is bounded: a holder ahead that never clears must not hold this thread for good.
  if (ahead->wait(std::chrono::steady_clock::now() + lockWaitBound())) return 0;
  QueueLock lock;
  if (!lock.held() || queue == nullptr) return kBlockFailed;
  if (ticket == queue->head) return 0;  // the turn came while the wait ended
  leave(*queue, ticket);
  return kBlockFailed;
}

int clearBlockTicket(BlockTicket ticket) {
  if (ticket == 0) return 0;
  QueueLock lock;
  if (!lock.held() || queue == nullptr) return kBlockFailed;
  // A ticket cleared before (the queue moved on or became empty) is no longer the head.
  if (queue->empty() || ticket != queue->head) return kBlockNotHead;
  clearHead(*queue);
  return 0;
}

BlockTurn::BlockTurn(const char* server, std::uint32_t flags, BlockTicket held) : taken_(0) {
  BlockTicket ticket = held;
  rc_ = AdeBlockWait(server, flags, &ticket);
  if (held == 0 && rc_ == 0) taken_ = ticket;
}

void BlockTurn::release() {
  if (taken_ != 0) clearBlockTicket(std::exchange(taken_, 0));
}

}  // namespace merl::request

using namespace merl::request;

int AdeBlockSet(const char* server, uint32_t flags, BlockTicket* ticket) {
  return runExport("AdeBlockSet", -300, -300, [&]() -> int {
    if (ticket == nullptr) return kBlockFailed;
    char hostType[16];
    if (const std::uint16_t rc = AdeHostType(server, hostType); rc != kAdeOk)
      return static_cast<std::int16_t>(rc);
    {
      // The workstation has no entry: "LOCAL" (and no name at all) is not active.
      merl::KtxcglobLock lock;
      if (server == nullptr || *server == '\0' || !lock.held() || SMSDLGactive(server) == nullptr)
        return kAdeNotActive;
    }
    return joinBlockQueue((flags & 1) != 0, ticket);
  });
}

int AdeBlockWait(const char* server, uint32_t flags, BlockTicket* ticket) {
  return runExport("AdeBlockWait", -300, -300, [&]() -> int {
    if (ticket == nullptr) return kBlockFailed;
    if (*ticket == 0) {
      if (const int rc = AdeBlockSet(server, flags, ticket); rc != 0) return rc;
    }
    return waitBlockTurn(*ticket, (flags & 1) != 0);
  });
}

int AdeBlockClear(BlockTicket ticket) {
  return runExport("AdeBlockClear", -300, -300, [&]() -> int { return clearBlockTicket(ticket); });
}

void AdeExitProc(void) {
  runExport("AdeExitProc", [&] {
    QueueLock lock;
    if (!lock.held()) return;
    delete std::exchange(queue, nullptr);
  });
}
