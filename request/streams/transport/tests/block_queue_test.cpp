// The block queue with real threads: order, exclusion, the full ring, wrap-around, bounded waits,
// and the exported functions against the active-server table.

#include "request/streams/transport/block_queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>
#include <vector>

#include "common/active_server_table.h"
#include "common/request_protocol.h"
#include "registry/ktxccdlg.h"
#include "request/ktxcreq.h"
#include "request/streams/transport/named_locks.h"

namespace merl::request {
namespace {

using namespace std::chrono_literals;

// Long enough for a thread that is not blocked to get through; used only to show that a thread
// IS blocked, never to wait for something to happen.
constexpr auto kStillBlocked = 100ms;

class BlockQueue : public ::testing::Test {
 protected:
  void SetUp() override { AdeExitProc(); }
  void TearDown() override {
    setLockWaitBound(10min);
    AdeExitProc();
  }

  static BlockTicket join() {
    BlockTicket ticket = 0;
    EXPECT_EQ(joinBlockQueue(false, &ticket), 0);
    return ticket;
  }
  // Waits for the ticket's turn on a thread of its own.
  static std::future<int> waitOnThread(BlockTicket ticket) {
    return std::async(std::launch::async, [ticket] { return waitBlockTurn(ticket, false); });
  }
};

TEST_F(BlockQueue, SingleCallerStartsAtTheFirstSlotEachTime) {
  for (int use = 0; use < 2; ++use) {
    const BlockTicket ticket = join();
    EXPECT_EQ(ticket, 1u);
    EXPECT_EQ(waitBlockTurn(ticket, false), 0);
    EXPECT_EQ(clearBlockTicket(ticket), 0);
  }
  EXPECT_EQ(clearBlockTicket(0), 0);
}

TEST_F(BlockQueue, SecondWaiterBlocksUntilTheFirstClears) {
  const BlockTicket first = join();
  BlockTicket refused = 0;
  EXPECT_EQ(joinBlockQueue(true, &refused), kBlockBusy);
  EXPECT_EQ(refused, 0u);

  const BlockTicket second = join();
  EXPECT_EQ(waitBlockTurn(second, true), kBlockBusy);
  std::future<int> waiting = waitOnThread(second);
  EXPECT_EQ(waiting.wait_for(kStillBlocked), std::future_status::timeout);
  EXPECT_EQ(clearBlockTicket(first), 0);
  EXPECT_EQ(waiting.get(), 0);
  EXPECT_EQ(clearBlockTicket(second), 0);
}

TEST_F(BlockQueue, ThreeHoldersGoInOrder) {
  const BlockTicket first = join();
  const BlockTicket second = join();
  const BlockTicket third = join();
  std::future<int> secondWaits = waitOnThread(second);
  std::future<int> thirdWaits = waitOnThread(third);

  EXPECT_EQ(clearBlockTicket(second), kBlockNotHead);  // nothing changes
  EXPECT_EQ(secondWaits.wait_for(kStillBlocked), std::future_status::timeout);

  EXPECT_EQ(clearBlockTicket(first), 0);
  EXPECT_EQ(secondWaits.get(), 0);
  EXPECT_EQ(thirdWaits.wait_for(kStillBlocked), std::future_status::timeout);
  EXPECT_EQ(clearBlockTicket(second), 0);
  EXPECT_EQ(thirdWaits.get(), 0);
  EXPECT_EQ(clearBlockTicket(third), 0);
  EXPECT_EQ(clearBlockTicket(third), kBlockNotHead);  // cleared already
}

TEST_F(BlockQueue, HundredTicketsFitTheHundredAndFirstDoesNot) {
  std::vector<BlockTicket> tickets;
  for (int i = 0; i < kBlockSlots; ++i) tickets.push_back(join());
  EXPECT_EQ(tickets.back(), static_cast<BlockTicket>(kBlockSlots));
  BlockTicket extra = 0;
  EXPECT_EQ(joinBlockQueue(false, &extra), kBlockFailed);
  for (BlockTicket ticket : tickets) {
    EXPECT_EQ(waitBlockTurn(ticket, false), 0);
    EXPECT_EQ(clearBlockTicket(ticket), 0);
  }
}

TEST_F(BlockQueue, TicketsWrapFromTheLastSlotToTheFirst) {
  // Ten outstanding at every moment, so that the queue never empties while 150 pass.
  std::vector<BlockTicket> outstanding;
  std::vector<BlockTicket> issued;
  for (int i = 0; i < 150; ++i) {
    if (outstanding.size() == 10) {
      EXPECT_EQ(waitBlockTurn(outstanding.front(), false), 0);
      EXPECT_EQ(clearBlockTicket(outstanding.front()), 0);
      outstanding.erase(outstanding.begin());
    }
    outstanding.push_back(join());
    issued.push_back(outstanding.back());
  }
  for (int i = 0; i < 150; ++i) EXPECT_EQ(issued[i], static_cast<BlockTicket>(i % 100 + 1));
  for (BlockTicket ticket : outstanding) {
    EXPECT_EQ(waitBlockTurn(ticket, false), 0);
    EXPECT_EQ(clearBlockTicket(ticket), 0);
  }
}

TEST_F(BlockQueue, OverlappingHoldersNeverRunTogether) {
  std::atomic<int> inside{0};
  std::atomic<int> overlaps{0};
  std::atomic<int> done{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 20; ++i) {
        BlockTicket ticket = 0;
        if (joinBlockQueue(false, &ticket) != 0 || waitBlockTurn(ticket, false) != 0) continue;
        if (inside.fetch_add(1) != 0) overlaps.fetch_add(1);
        std::this_thread::yield();
        inside.fetch_sub(1);
        if (clearBlockTicket(ticket) == 0) done.fetch_add(1);
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(overlaps.load(), 0);
  EXPECT_EQ(done.load(), 160);
}

// A clear that comes before its follower waits must not leave a wake-up behind for the next
// holders of the same slots.
TEST_F(BlockQueue, EarlyClearLeavesNoWakeUpForLaterHolders) {
  const BlockTicket a = join();
  const BlockTicket b = join();
  EXPECT_EQ(clearBlockTicket(a), 0);
  EXPECT_EQ(waitBlockTurn(b, false), 0);  // at the head: no wait
  EXPECT_EQ(clearBlockTicket(b), 0);      // the queue is empty again

  const BlockTicket c = join();
  const BlockTicket d = join();
  EXPECT_EQ(c, a);
  EXPECT_EQ(d, b);
  std::future<int> follower = waitOnThread(d);
  EXPECT_EQ(follower.wait_for(kStillBlocked), std::future_status::timeout);
  EXPECT_EQ(clearBlockTicket(c), 0);
  EXPECT_EQ(follower.get(), 0);
  EXPECT_EQ(clearBlockTicket(d), 0);
}

TEST_F(BlockQueue, AWaitThatRunsOutLeavesTheQueue) {
  setLockWaitBound(200ms);
  const BlockTicket holder = join();
  const BlockTicket gaveUp = join();
  const BlockTicket behind = join();
  EXPECT_EQ(waitBlockTurn(gaveUp, false), kBlockFailed);
  std::future<int> last = waitOnThread(behind);
  EXPECT_EQ(clearBlockTicket(holder), 0);
  // The ticket that gave up is passed over: the one behind it goes on.
  EXPECT_EQ(last.get(), 0);
  EXPECT_EQ(clearBlockTicket(behind), 0);
  EXPECT_EQ(join(), 1u);  // empty again
}

class BlockQueueServers : public BlockQueue {
 protected:
  // The entry stays for the whole program.
  static void SetUpTestSuite() {
    XCB xcb{};
    ASSERT_EQ(SMSDLGregister("PROD", "600", &xcb), 0);
  }
};

TEST_F(BlockQueueServers, JoinsOnlyForActiveServers) {
  BlockTicket ticket = 0;
  EXPECT_EQ(AdeBlockSet("LOCAL", 0, &ticket), kAdeNotActive);
  EXPECT_EQ(ticket, 0u);
  EXPECT_EQ(AdeBlockSet("NOSUCH", 0, &ticket), static_cast<std::int16_t>(kAdeNotConfigured));

  EXPECT_EQ(AdeBlockWait("PROD", 0, &ticket), 0);
  EXPECT_EQ(ticket, 1u);
  BlockTicket other = 0;
  EXPECT_EQ(AdeBlockWait("PROD", 1, &other), kBlockBusy);
  EXPECT_EQ(other, 0u);
  EXPECT_EQ(AdeBlockClear(ticket), 0);
}

TEST_F(BlockQueueServers, ATurnGuardClearsOnlyWhatItTook) {
  BlockTicket held = 0;
  ASSERT_EQ(AdeBlockSet("PROD", 0, &held), 0);
  {
    BlockTurn turn("PROD", 0, held);
    EXPECT_EQ(turn.rc(), 0);
  }
  EXPECT_EQ(AdeBlockClear(held), 0);  // still ours to clear
  {
    BlockTurn turn("PROD", 0, 0);
    EXPECT_EQ(turn.rc(), 0);
  }
  BlockTicket next = 0;
  EXPECT_EQ(AdeBlockWait("PROD", 1, &next), 0);  // the guard's ticket is gone
  EXPECT_EQ(AdeBlockClear(next), 0);
}

}  // namespace
}  // namespace merl::request
