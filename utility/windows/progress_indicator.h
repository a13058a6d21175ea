#pragma once
// The progress window: a small frame window that a long-running operation shows while it works,
// with up to three lines of text, an elapsed-time line that counts up once a second, and
// optional STOP and CLOSE push buttons. The caller describes it in a _TYPE_Progress record,
// shows it with display(), changes its texts, colours and buttons as the work goes on, and reacts
// to the buttons by overriding buttonPressed().
//
// Threads: the window lives on the GUI thread (platform/ui/gui_thread.h), which is kept running
// for the life of the object; the object itself may be made, used and destroyed on any thread.
// Every change reaches the window through the GUI thread's queue. Texts, colours, enabled states,
// the start time and the elapsed-time display asked for from another thread are gathered and
// applied together, the latest of each, so that work that reports faster than the window redraws
// keeps one entry in the queue; showing, hiding and dismissing the window keep their order.
// buttonPressed() and timer ticks run on the GUI thread. The STOP button, and closing the window
// from its title bar while the work runs, set stopRequested(), which the work polls.

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/ui/frame_window.h"
#include "platform/ui/gui_thread.h"
#include "utility/ktxutlpp_api.h"

struct KTXUTLPP_API _TYPE_Progress {
  std::uint32_t style = 0;            // the parts the window has (ProgressIndicator::k...)
  merl::ui::Window* owner = nullptr;  // the window's owner; null: none
  std::string title;
  std::string text1;
  std::string text2;
  std::string text3;
};

class KTXUTLPP_API ProgressIndicator : public merl::ui::WindowHandler {
 public:
  enum button { STOP = 0, CLOSE = 1, OTHER = 2 };  // OTHER: treated like STOP by default

  // Style bits of the record: the parts the window has besides the elapsed-time line.
  static constexpr std::uint32_t kText1 = 0x80000;
  static constexpr std::uint32_t kText2 = 0x40000;
  static constexpr std::uint32_t kText3 = 0x20000;
  static constexpr std::uint32_t kCloseButton = 0x4000000;
  static constexpr std::uint32_t kStopButton = 0x2000000;

  // The window ids of the controls. The elapsed-time label has an id of its own (105), the value
  // keeps 106.
  static constexpr merl::ui::ControlId kText1Id = 102;
  static constexpr merl::ui::ControlId kText2Id = 103;
  static constexpr merl::ui::ControlId kText3Id = 104;
  static constexpr merl::ui::ControlId kElapsedLabelId = 105;
  static constexpr merl::ui::ControlId kElapsedId = 106;
  static constexpr merl::ui::ControlId kButtonRowId = 107;
  static constexpr merl::ui::ControlId kCloseId = 108;
  static constexpr merl::ui::ControlId kStopId = 109;

  // Builds the window, hidden, and fixes the start time. The labels come from KTXUTLRC (213,
  // 217, 218); when it cannot be loaded, EXC0102 is shown and the built-in texts are used.
  explicit ProgressIndicator(_TYPE_Progress progress);
  // Stops the timer and destroys the window.
  ~ProgressIndicator() override;
  ProgressIndicator(const ProgressIndicator&) = delete;
  ProgressIndicator& operator=(const ProgressIndicator&) = delete;

  // Shows the elapsed time, starts the timer (one tick a second) and shows the window, in the
  // middle of the screen when it would not lie wholly on it.
  void display();

  // A tick: shows the time elapsed since the start time (hh:mm:ss with the locale's separator;
  // a run across midnight counts on).
  virtual void updateTimer();
  // Sets the start time to a time of day (seconds since midnight).
  void updateTimer(std::chrono::seconds timeOfDay);
  // The default reaction to a button: STOP and OTHER dismiss the window with result 0, CLOSE
  // hides it; true for these three. Runs on the GUI thread when a button is pressed.
  virtual bool buttonPressed(button which);

  // New texts; a button text or a longer text resizes the window to its content. A setter for
  // a part the style did not create does nothing.
  void updateText1(std::string text);
  void updateText2(std::string text);
  void updateText3(std::string text);
  void updateTimertext(std::string text);
  void updateStopbutton(std::string text);
  void updateClosebutton(std::string text);
  // Enables the button when non-zero, disables it when 0.
  void updateStopbutton(int enable);
  void updateClosebutton(int enable);
  // New foreground colours; updateTimer colours the elapsed-time value.
  void updateText1(merl::ui::Rgb colour);
  void updateText2(merl::ui::Rgb colour);
  void updateText3(merl::ui::Rgb colour);
  void updateTimertext(merl::ui::Rgb colour);
  void updateTimer(merl::ui::Rgb colour);
  void updateStopbutton(merl::ui::Rgb colour);
  void updateClosebutton(merl::ui::Rgb colour);

  // True once STOP was pressed or the window closed from its title bar. Any thread.
  bool stopRequested() const { return stopRequested_; }

  // The window (GUI thread only).
  merl::ui::FrameWindow& frame() { return *frame_; }

  // The window's handlers: the buttons' commands, closing, the timer.
  bool command(merl::ui::FrameWindow& window, merl::ui::ControlId id) override;
  bool closeRequested(merl::ui::FrameWindow& window) override;
  void timerTick(merl::ui::FrameWindow& window) override;

 private:
  // Changes gathered for the window until the GUI thread applies them.
  struct Pending {
    std::map<merl::ui::ControlId, std::string> texts;
    std::map<merl::ui::ControlId, merl::ui::Rgb> colours;
    std::map<merl::ui::ControlId, bool> enabled;
    std::optional<std::chrono::seconds> startTime;
    bool elapsed = false;
    bool queued = false;  // a flush is in the GUI thread's queue
  };

  // Runs fn on the window's GUI thread: now when this is it, else through its queue.
  void onWindow(std::function<void()> fn);
  // Records a change and has the GUI thread apply it: at once on the GUI thread, else through
  // the one flush kept queued.
  void change(const std::function<void(Pending&)>& record);
  // Applies the gathered changes (GUI thread).
  void flush();
  // Makes the window with the labels of the elapsed time, CLOSE and STOP (GUI thread).
  void build(const _TYPE_Progress& progress, const std::array<std::string, 3>& labels);
  void showElapsed();
  void setText(merl::ui::ControlId id, std::string text);
  void setForeground(merl::ui::ControlId id, merl::ui::Rgb colour);
  void setEnabled(merl::ui::ControlId id, bool enabled);

  std::unique_ptr<merl::ui::GuiLease> lease_;
  std::unique_ptr<merl::ui::FrameWindow> frame_;  // made and destroyed on the GUI thread
  std::uint32_t style_;
  std::chrono::seconds startTime_;  // GUI thread
  std::mutex pendingLock_;          // guards pending_
  Pending pending_;
  std::string timeFormat_;
  std::atomic<bool> stopRequested_{false};
};
