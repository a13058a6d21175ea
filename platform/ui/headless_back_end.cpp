#include "platform/ui/headless_back_end.h"

#include <algorithm>
#include <cstdio>

#include "platform/ui/frame_window.h"

namespace merl::ui {

namespace {

// Sizes of a text terminal: every character 8 by 16 pixels.
constexpr long kCharWidth = 8;
constexpr long kLineHeight = 16;
constexpr long kMargin = 8;

class HeadlessView : public View {
 public:
  HeadlessView(FrameWindow& window, HeadlessEventLoop& loop) : window_(window), loop_(loop) {}
  ~HeadlessView() override { stopTimer(); }

  void changed(Change what, ControlId) override {
    if (what != Change::kTimer) return;
    stopTimer();
    if (window_.timerPeriod().count() > 0)
      timer_ = loop_.startTimer(window_.timerPeriod(), [this] { window_.timerFired(); });
  }

  // Nobody sees the window: the modal user of a test answers it, else a message box is printed
  // with its default answer and a dialog is left to be closed.
  void runModal() override {
    if (actAsModalUser(window_)) return;
    if (const MessageBox* box = window_.messageBox()) {
      std::fprintf(stderr, "%s: %s\n", box->title.c_str(), box->text.c_str());
      window_.dismiss(static_cast<int>(box->defaultAnswer));
    } else {
      std::fprintf(stderr, "%s: closed, there is no display to show it on.\n",
                   window_.title().c_str());
    }
  }

  Size textSize(ControlId id) const override {
    const Control* control = window_.control(id);
    if (!control) return {};
    const long text = static_cast<long>(control->text.size()) * kCharWidth;
    switch (control->kind) {
      case ControlKind::kPushButton:
        return {text + 2 * kMargin, kLineHeight + kMargin};
      case ControlKind::kEntryField:
      case ControlKind::kComboBox:
        return {std::max(text, 10 * kCharWidth) + kMargin, kLineHeight + kMargin};
      case ControlKind::kListBox: {
        std::size_t widest = 10;
        for (const std::string& item : control->items) widest = std::max(widest, item.size());
        return {static_cast<long>(widest) * kCharWidth + kMargin, 5 * kLineHeight + kMargin};
      }
      case ControlKind::kGroup:
        return {text + 2 * kMargin, kLineHeight + kMargin};
      case ControlKind::kCheckBox:
        return {text + 3 * kCharWidth, kLineHeight};
      case ControlKind::kButtonRow: {
        Size row{0, kLineHeight + kMargin};
        for (const Control& button : window_.controls())
          if (button.row == id) row.width += textSize(button.id).width + kMargin;
        return row;
      }
      case ControlKind::kStaticText:
      case ControlKind::kStatusLine:
        break;
    }
    return {text, kLineHeight};
  }

  // What the content needs: the widest row of the grid, the rows stacked, the status lines
  // under them.
  Size size() const override {
    std::map<int, Size> rows;
    long statusHeight = 0;
    long width = 0;
    for (const Control& control : window_.controls()) {
      if (control.row != 0 || control.parent != 0) continue;  // inside its row or group
      const Size text = textSize(control.id);
      if (control.kind == ControlKind::kStatusLine) {
        statusHeight += text.height * control.lines;
        width = std::max(width, text.width);
        continue;
      }
      Size& row = rows[control.cell.row];
      row.width += text.width + kMargin;
      row.height = std::max(row.height, text.height);
    }
    long height = statusHeight;
    for (const auto& [index, row] : rows) {
      width = std::max(width, row.width);
      height += row.height + kMargin;
    }
    if (const MessageBox* box = window_.messageBox())
      width = std::max<long>(width, static_cast<long>(box->text.size()) * kCharWidth);
    return {width + 2 * kMargin, height + 2 * kMargin};
  }

 private:
  void stopTimer() {
    if (timer_ != 0) loop_.stopTimer(timer_);
    timer_ = 0;
  }

  FrameWindow& window_;
  HeadlessEventLoop& loop_;
  int timer_ = 0;
};

}  // namespace

bool HeadlessEventLoop::open() {
  std::lock_guard guard(lock_);
  quit_ = false;
  return true;
}

void HeadlessEventLoop::exec() {
  std::unique_lock guard(lock_);
  while (!quit_) {
    if (!queue_.empty()) {
      std::function<void()> next = std::move(queue_.front());
      queue_.pop_front();
      guard.unlock();
      next();
      next = nullptr;  // what it holds goes outside the lock
      guard.lock();
      continue;
    }
    auto due = std::min_element(timers_.begin(), timers_.end(), [](const auto& a, const auto& b) {
      return a.second.due < b.second.due;
    });
    if (due == timers_.end()) {
      wake_.wait(guard);
      continue;
    }
    if (std::chrono::steady_clock::now() < due->second.due) {
      wake_.wait_until(guard, due->second.due);
      continue;
    }
    due->second.due += due->second.period;
    std::function<void()> tick = due->second.tick;
    guard.unlock();
    tick();
    guard.lock();
  }
}

void HeadlessEventLoop::quit() {
  std::lock_guard guard(lock_);
  quit_ = true;
}

void HeadlessEventLoop::post(std::function<void()> function) {
  std::lock_guard guard(lock_);
  queue_.push_back(std::move(function));
  wake_.notify_one();
}

void HeadlessEventLoop::close() {
  std::deque<std::function<void()>> dropped;
  std::lock_guard guard(lock_);
  dropped.swap(queue_);
  timers_.clear();
  // `dropped` goes after the lock is released: what the functions hold may wake their waiters.
}

int HeadlessEventLoop::startTimer(std::chrono::milliseconds period, std::function<void()> tick) {
  std::lock_guard guard(lock_);
  const int id = ++lastTimer_;
  timers_.emplace(id, Timer{period, std::chrono::steady_clock::now() + period, std::move(tick)});
  wake_.notify_one();
  return id;
}

void HeadlessEventLoop::stopTimer(int id) {
  std::lock_guard guard(lock_);
  timers_.erase(id);
}

HeadlessBackend::HeadlessBackend()
    : loop_(new HeadlessEventLoop),
      host_(*this, std::unique_ptr<EventLoop>(loop_)) {}

std::unique_ptr<View> HeadlessBackend::createView(FrameWindow& window) {
  return std::make_unique<HeadlessView>(window, *loop_);
}


}  // namespace merl::ui
