#pragma once
// The GUI thread: the one thread on which a back end's windows live and their events are
// handled.
//
// A program that shows windows of its own runs the event loop with runEventLoop on the thread
// that owns them. Where no loop runs (a console program, a client application), the back end
// keeps a thread of its own and runs the loop there while leases (GuiLease) are held: the display
// is opened when the first lease is taken and closed again when the last one goes. Other threads
// never touch a window: they hand work to the GUI thread through its queue (postToGuiThread,
// callOnGuiThread).

#include <condition_variable>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <type_traits>

#include "platform/ui/event_loop.h"
#include "platform/ui/ui_api.h"

namespace merl::ui {

class Backend;

// The GUI thread of one back end. Thread-safe.
class MERL_UI_API GuiThreadHost {
 public:
  GuiThreadHost(Backend& backend, std::unique_ptr<EventLoop> loop);
  // Ends the thread of its own (stop()).
  ~GuiThreadHost();
  GuiThreadHost(const GuiThreadHost&) = delete;
  GuiThreadHost& operator=(const GuiThreadHost&) = delete;

  // Takes a lease: once a loop runs (the program's or one of its own, started now), true; false
  // when the loop could not open, and no lease is held. Waits while the loop opens.
  bool acquire();
  // Gives a lease back; the last one ends the loop of its own and, off the GUI thread, waits
  // until it has closed.
  void release();
  // Queues a function for the GUI thread; false, and the function dropped, when no loop runs.
  bool post(std::function<void()> function);
  // Runs the loop on the calling thread until quit(); `started` runs first, on that thread, and
  // may call quit() itself. False when the loop could not open or another loop of this back end
  // runs.
  bool run(const std::function<void()>& started);
  // Ends run() (any thread).
  void quit();
  // Ends the thread of its own: its loop is quit and the thread joined. Leases held on are
  // refused from then on.
  void stop();
  // For the end of the process: as stop(), but the thread of its own, once its loop has closed,
  // stays parked instead of ending. What the toolkit keeps for that thread then lives on while
  // the process takes the toolkit's own data down.
  void stopForExit();

 private:
  enum class State { kIdle, kStarting, kRunning, kQuitting, kClosing };
  void ownThread();
  // Runs the open loop on this thread until it quits, and closes it. Caller holds `guard`.
  void runOpenLoop(std::unique_lock<std::mutex>& guard);
  void postQuit();  // caller holds lock_

  Backend& backend_;
  std::unique_ptr<EventLoop> loop_;
  std::mutex lock_;  // guards everything below
  std::condition_variable changed_;
  State state_ = State::kIdle;
  bool programLoop_ = false;  // the loop runs in run(), on a program's thread
  bool stopping_ = false;
  bool parkOnStop_ = false;  // the thread of its own stays parked once stopping
  bool openRequested_ = false;  // a lease waits for the thread of its own to open the loop
  unsigned failedOpens_ = 0;    // counts the loop's failures to open
  int leases_ = 0;
  std::thread own_;
};

// The back end whose GUI thread the calling thread is, or null.
MERL_UI_API Backend* guiThreadBackend();
inline bool isGuiThread() { return guiThreadBackend() != nullptr; }

// Runs the current back end's event loop on the calling thread, which becomes the GUI thread,
// until quitEventLoop(); `started` runs on it first (and may quit it). False when no loop could
// run there (no display, or the back end's GUI thread is another thread).
MERL_UI_API bool runEventLoop(const std::function<void()>& started);
MERL_UI_API void quitEventLoop();

// Keeps a back end's GUI thread running for the life of the object.
class MERL_UI_API GuiLease {
 public:
  explicit GuiLease(Backend& backend);
  GuiLease();  // the current back end's
  ~GuiLease();
  GuiLease(const GuiLease&) = delete;
  GuiLease& operator=(const GuiLease&) = delete;
  // False when no GUI thread could be had (no display to open).
  explicit operator bool() const { return held_; }
  Backend& backend() const { return backend_; }

 private:
  Backend& backend_;
  bool held_;
};

// Queues a function for the back end's GUI thread; false, and the function dropped, when none
// runs. The caller holds a lease.
MERL_UI_API bool postToGuiThread(Backend& backend, std::function<void()> function);

namespace detail {
template <class R>
using CallResult = std::conditional_t<std::is_void_v<R>, bool, std::optional<R>>;
}  // namespace detail

// Runs `fn` on the back end's GUI thread and returns what it returns (a void fn gives true): at
// once on the GUI thread itself, else through its queue, waiting for as long as fn runs (a user
// may take their time at a dialog). Empty (false) when no GUI thread could run it or the loop
// ended before fn did (the display was lost). What fn throws reaches the caller.
template <class Fn>
auto callOnGuiThread(Backend& backend, Fn&& fn) -> detail::CallResult<std::invoke_result_t<Fn&>> {
  using R = std::invoke_result_t<Fn&>;
  using Result = detail::CallResult<R>;
  if (guiThreadBackend() == &backend) {
    if constexpr (std::is_void_v<R>) {
      fn();
      return true;
    } else {
      return Result(fn());
    }
  }
  GuiLease lease(backend);
  if (!lease) return Result{};
  auto promise = std::make_shared<std::promise<R>>();
  auto future = promise->get_future();
  // Only the queued function holds the promise: when the loop drops it unrun, the promise breaks
  // and the wait below ends.
  const bool queued = postToGuiThread(backend, [promise = std::move(promise), &fn] {
    try {
      if constexpr (std::is_void_v<R>) {
        fn();
        promise->set_value();
      } else {
        promise->set_value(fn());
      }
    } catch (...) {
      promise->set_exception(std::current_exception());
    }
  });
  if (!queued) return Result{};
  try {
    if constexpr (std::is_void_v<R>) {
      future.get();
      return true;
    } else {
      return Result(future.get());
    }
  } catch (const std::future_error& e) {
    if (e.code() != std::future_errc::broken_promise) throw;
    return Result{};
  }
}

}  // namespace merl::ui
