#include "platform/ui/gui_thread.h"

#include "platform/ui/back_end.h"

namespace merl::ui {

namespace {

thread_local Backend* currentGuiBackend = nullptr;

// Marks the calling thread as the back end's GUI thread for the life of the object.
class GuiThreadMark {
 public:
  explicit GuiThreadMark(Backend& backend) { currentGuiBackend = &backend; }
  ~GuiThreadMark() { currentGuiBackend = nullptr; }
  GuiThreadMark(const GuiThreadMark&) = delete;
  GuiThreadMark& operator=(const GuiThreadMark&) = delete;
};

}  // namespace

Backend* guiThreadBackend() {
  if (currentGuiBackend) return currentGuiBackend;
  Backend* qt = loadedQtBackend();
  return qt && qt->ownsCallingThread() ? qt : nullptr;
}

EventLoop::~EventLoop() = default;

GuiThreadHost::GuiThreadHost(Backend& backend, std::unique_ptr<EventLoop> loop)
    : backend_(backend), loop_(std::move(loop)) {}

GuiThreadHost::~GuiThreadHost() { stop(); }

bool GuiThreadHost::acquire() {
  std::unique_lock guard(lock_);
  ++leases_;
  const unsigned failuresBefore = failedOpens_;
  for (;;) {
    if (stopping_) break;
    if (state_ == State::kRunning || loop_->runsElsewhere()) return true;
    if (failedOpens_ != failuresBefore) break;
    // The loop is to open (again) for this lease: by the thread of its own unless a program's
    // loop is about to run.
    if (!programLoop_) {
      openRequested_ = true;
      if (!own_.joinable()) own_ = std::thread([this] { ownThread(); });
      changed_.notify_all();
    }
    changed_.wait(guard);
  }
  --leases_;
  changed_.notify_all();
  return false;
}

void GuiThreadHost::release() {
  std::unique_lock guard(lock_);
  --leases_;
  changed_.notify_all();
  if (leases_ != 0 || programLoop_ || state_ != State::kRunning) return;
  postQuit();
  // The last lease waits for the loop to close (off the GUI thread itself), so that nothing of
  // the toolkit still runs when the process goes on to exit and takes the toolkit down.
  if (own_.get_id() != std::this_thread::get_id())
    changed_.wait(guard, [&] { return state_ == State::kIdle || leases_ > 0 || stopping_; });
}

bool GuiThreadHost::post(std::function<void()> function) {
  std::lock_guard guard(lock_);
  if (state_ != State::kRunning && !loop_->runsElsewhere()) return false;
  loop_->post(std::move(function));
  return true;
}

void GuiThreadHost::postQuit() {
  state_ = State::kQuitting;
  // Queued rather than called, so that a quit that comes before the loop runs is not lost.
  loop_->post([loop = loop_.get()] { loop->quit(); });
}

void GuiThreadHost::ownThread() {
  std::unique_lock guard(lock_);
  for (;;) {
    changed_.wait(guard, [&] { return stopping_ || (openRequested_ && state_ == State::kIdle); });
    if (stopping_ && parkOnStop_) {
      changed_.notify_all();
      changed_.wait(guard, [] { return false; });
    }
    if (stopping_) return;
    openRequested_ = false;
    state_ = State::kStarting;
    guard.unlock();
    const bool opened = loop_->open();
    guard.lock();
    if (!opened) {
      // Those waiting give up; a lease that comes later asks for another try.
      ++failedOpens_;
      state_ = State::kIdle;
      changed_.notify_all();
      continue;
    }
    if (stopping_) postQuit();
    runOpenLoop(guard);
  }
}

void GuiThreadHost::runOpenLoop(std::unique_lock<std::mutex>& guard) {
  if (state_ == State::kStarting) state_ = State::kRunning;
  // The leases that asked for this loop have it; only a lease that comes while it ends asks for
  // another.
  openRequested_ = false;
  changed_.notify_all();
  {
    GuiThreadMark mark(backend_);
    guard.unlock();
    loop_->exec();
    guard.lock();
    state_ = State::kClosing;
    guard.unlock();
    loop_->close();
    guard.lock();
  }
  state_ = State::kIdle;
  changed_.notify_all();
}

bool GuiThreadHost::run(const std::function<void()>& started) {
  std::unique_lock guard(lock_);
  if (state_ != State::kIdle || stopping_) return false;
  openRequested_ = false;
  state_ = State::kStarting;
  programLoop_ = true;
  guard.unlock();
  const bool opened = loop_->open();
  guard.lock();
  if (opened) {
    // From here on the loop takes work and a quit, from `started` too.
    state_ = State::kRunning;
    changed_.notify_all();
    guard.unlock();
    {
      GuiThreadMark mark(backend_);
      // Windows made here belong to this loop before it starts.
      started();
    }
    guard.lock();
    runOpenLoop(guard);
  } else {
    state_ = State::kIdle;
  }
  // Leases waiting for this loop now ask for a loop of the back end's own.
  programLoop_ = false;
  changed_.notify_all();
  return opened;
}

void GuiThreadHost::quit() {
  std::lock_guard guard(lock_);
  if (state_ == State::kRunning) postQuit();
}

void GuiThreadHost::stop() {
  {
    std::lock_guard guard(lock_);
    stopping_ = true;
    if (state_ == State::kRunning && !programLoop_) postQuit();
    changed_.notify_all();
  }
  if (own_.joinable() && own_.get_id() != std::this_thread::get_id()) own_.join();
}

void GuiThreadHost::stopForExit() {
  std::unique_lock guard(lock_);
  stopping_ = true;
  parkOnStop_ = true;
  if (state_ == State::kRunning && !programLoop_) postQuit();
  changed_.notify_all();
  if (!own_.joinable() || own_.get_id() == std::this_thread::get_id()) return;
  // The loop closes on its thread, which then parks; the thread is never joined.
  changed_.wait(guard, [&] { return state_ == State::kIdle; });
  own_.detach();
}

GuiLease::GuiLease(Backend& backend) : backend_(backend), held_(backend.guiThread().acquire()) {}

GuiLease::GuiLease() : GuiLease(currentBackend()) {}

GuiLease::~GuiLease() {
  if (held_) backend_.guiThread().release();
}

bool postToGuiThread(Backend& backend, std::function<void()> function) {
  return backend.guiThread().post(std::move(function));
}

bool runEventLoop(const std::function<void()>& started) {
  return currentBackend().guiThread().run(started);
}

void quitEventLoop() { currentBackend().guiThread().quit(); }

}  // namespace merl::ui
