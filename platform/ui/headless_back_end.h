#pragma once
// The headless back end: windows exist only as models. Its event loop runs queued functions and
// window timers; a modal window is answered by the test's modal user when there is one, else
// closed at once (a message box is printed to standard error with its default answer, a dialog
// is cancelled).

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>

#include "platform/ui/back_end.h"
#include "platform/ui/event_loop.h"

namespace merl::ui {

class MERL_UI_API HeadlessEventLoop : public EventLoop {
 public:
  bool open() override;
  void exec() override;
  void quit() override;
  void post(std::function<void()> function) override;
  void close() override;

  // A timer that calls `tick` every `period` on the loop's thread until stopped (loop's thread).
  int startTimer(std::chrono::milliseconds period, std::function<void()> tick);
  void stopTimer(int id);

 private:
  struct Timer {
    std::chrono::milliseconds period;
    std::chrono::steady_clock::time_point due;
    std::function<void()> tick;
  };
  std::mutex lock_;  // guards everything below
  std::condition_variable wake_;
  std::deque<std::function<void()>> queue_;
  std::map<int, Timer> timers_;
  int lastTimer_ = 0;
  bool quit_ = false;
};

class MERL_UI_API HeadlessBackend : public Backend {
 public:
  HeadlessBackend();
  const char* name() const override { return "headless"; }
  std::unique_ptr<View> createView(FrameWindow& window) override;
  // headless_tray_frame.cpp
  std::unique_ptr<TrayFrame> createTrayFrame(std::uint32_t owner,
                                             const std::string& title) override;
  GuiThreadHost& guiThread() override { return host_; }

 private:
  HeadlessEventLoop* loop_;  // owned by host_
  GuiThreadHost host_;
};

}  // namespace merl::ui
