#pragma once
// The event loop of one back end, as the GUI thread host (gui_thread.h) drives it. A back end
// implements it; nothing else calls it.

#include <functional>

#include "platform/ui/ui_api.h"

namespace merl::ui {

class MERL_UI_API EventLoop {
 public:
  virtual ~EventLoop();
  // Makes what the loop needs on the calling thread, which then runs it; false when it cannot
  // (no display to open), and nothing was made.
  virtual bool open() = 0;
  // Runs queued functions, timers and window events until quit() is called.
  virtual void exec() = 0;
  // Ends exec(); called on the loop's thread, from a queued function.
  virtual void quit() = 0;
  // Queues a function for the loop's thread, in order; any thread, between open() and close().
  virtual void post(std::function<void()> function) = 0;
  // Undoes open() after exec() has returned; what is still queued is dropped unrun.
  virtual void close() = 0;
  // True while a loop of the same toolkit that the process made itself runs on some thread: it
  // serves as the GUI thread, and post() queues for it without open().
  virtual bool runsElsewhere() const { return false; }
};

}  // namespace merl::ui
