// The GUI thread: calls handed over from other threads, the loop of its own that comes and goes
// with the leases, a loop that cannot open, and a program's own loop.

#include "platform/ui/gui_thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <algorithm>
#include <thread>
#include <vector>

#include "platform/ui/back_end.h"
#include "platform/ui/headless_back_end.h"
#include "platform/ui/frame_window.h"

namespace {

using merl::ui::callOnGuiThread;
using merl::ui::GuiLease;

// A headless loop that counts its openings and closings, and refuses to open when told to.
class CountingLoop : public merl::ui::HeadlessEventLoop {
 public:
  bool open() override {
    if (refuse) return false;
    ++opened;
    return HeadlessEventLoop::open();
  }
  void close() override {
    HeadlessEventLoop::close();
    ++closed;
  }
  std::atomic<int> opened{0};
  std::atomic<int> closed{0};
  std::atomic<bool> refuse{false};
};

class CountingBackend : public merl::ui::Backend {
 public:
  CountingBackend() : loop(new CountingLoop), host_(*this, std::unique_ptr<CountingLoop>(loop)) {}
  const char* name() const override { return "counting"; }
  std::unique_ptr<merl::ui::View> createView(merl::ui::FrameWindow&) override { return nullptr; }
  merl::ui::GuiThreadHost& guiThread() override { return host_; }

  CountingLoop* loop;

 private:
  merl::ui::GuiThreadHost host_;
};

TEST(GuiThread, OneThreadRunsTheCallsOfEveryThreadInTheirOrder) {
  CountingBackend backend;
  constexpr int kCallers = 6;
  constexpr int kCalls = 40;
  std::vector<std::vector<int>> runs(kCallers);  // touched on the GUI thread only
  std::vector<std::thread::id> guiThreads;
  {
    GuiLease lease(backend);
    ASSERT_TRUE(lease);
    std::vector<std::thread> callers;
    for (int t = 0; t < kCallers; ++t)
      callers.emplace_back([&, t] {
        for (int i = 0; i < kCalls; ++i)
          EXPECT_TRUE(callOnGuiThread(backend, [&] {
            EXPECT_EQ(merl::ui::guiThreadBackend(), &backend);
            guiThreads.push_back(std::this_thread::get_id());
            runs[t].push_back(i);
            return i;
          }) == i);
      });
    for (std::thread& caller : callers) caller.join();
  }
  ASSERT_EQ(guiThreads.size(), std::size_t{kCallers * kCalls});
  for (const auto& id : guiThreads) EXPECT_EQ(id, guiThreads.front());
  EXPECT_NE(guiThreads.front(), std::this_thread::get_id());
  for (const std::vector<int>& calls : runs) {
    ASSERT_EQ(calls.size(), std::size_t{kCalls});
    EXPECT_TRUE(std::is_sorted(calls.begin(), calls.end()));
  }
  EXPECT_EQ(backend.loop->opened, 1) << "one loop for the overlapping leases";
  EXPECT_EQ(backend.loop->closed, 1) << "closed when the last lease went";
  EXPECT_EQ(merl::ui::guiThreadBackend(), nullptr);

  // The next call opens the loop again on the same thread.
  std::thread::id again;
  EXPECT_TRUE(callOnGuiThread(backend, [&] { again = std::this_thread::get_id(); }));
  EXPECT_EQ(again, guiThreads.front());
  EXPECT_EQ(backend.loop->opened, 2);
  EXPECT_EQ(backend.loop->closed, 2);
}

TEST(GuiThread, ALoopThatCannotOpenRefusesLeasesAndCallsComeBackEmpty) {
  CountingBackend backend;
  backend.loop->refuse = true;
  EXPECT_FALSE(GuiLease(backend));
  EXPECT_FALSE(callOnGuiThread(backend, [] { return 1; }).has_value());
  EXPECT_FALSE(callOnGuiThread(backend, [] {}));
  EXPECT_FALSE(merl::ui::postToGuiThread(backend, [] {}));
  backend.loop->refuse = false;
  EXPECT_EQ(callOnGuiThread(backend, [] { return 2; }), 2) << "the next lease tries again";
}

TEST(GuiThread, AProgramsLoopServesOtherThreadsAndWhatItLeavesQueuedIsDropped) {
  CountingBackend backend;
  std::atomic<bool> started{false};
  std::thread::id programThread;
  std::thread program([&] {
    EXPECT_TRUE(backend.guiThread().run([&] {
      programThread = std::this_thread::get_id();
      started = true;
    }));
  });
  while (!started) std::this_thread::yield();

  auto held = std::make_shared<int>(0);
  std::weak_ptr<int> late = held;
  std::atomic<bool> lateRan{false};
  const auto ran = callOnGuiThread(backend, [&] {
    EXPECT_EQ(std::this_thread::get_id(), programThread);
    // The loop ends by itself, as when its display goes: what is queued behind the end is
    // dropped unrun, and what it holds (a waiter's promise) let go.
    backend.loop->quit();
    EXPECT_TRUE(merl::ui::postToGuiThread(backend, [&, held] { lateRan = true; }));
    return true;
  });
  held.reset();
  program.join();
  EXPECT_EQ(ran, true);
  EXPECT_FALSE(lateRan);
  EXPECT_TRUE(late.expired());
  EXPECT_EQ(backend.loop->opened, 1);
  EXPECT_EQ(backend.loop->closed, 1);

  // With the program's loop gone, a call is run by a loop of the back end's own.
  EXPECT_TRUE(callOnGuiThread(backend, [] {}));
  EXPECT_EQ(backend.loop->opened, 2);
  EXPECT_EQ(backend.loop->closed, 2);
}

}  // namespace

namespace {

TEST(GuiThread, AProgramsLoopQuitWhileStartingEndsOnceStarted) {
  CountingBackend backend;
  bool ranQueued = false;
  EXPECT_TRUE(backend.guiThread().run([&] {
    // Work queued while starting runs before the quit that came after it.
    EXPECT_TRUE(merl::ui::postToGuiThread(backend, [&] { ranQueued = true; }));
    backend.guiThread().quit();
  }));
  EXPECT_TRUE(ranQueued);
  EXPECT_EQ(backend.loop->closed, 1);
}

}  // namespace
