#include "utility/windows/progress_indicator.h"

#include <array>
#include <ctime>
#include <utility>

#include "platform/resource/resource_library.h"
#include "platform/ui/back_end.h"
#include "utility/text/country_info.h"
#include "utility/messages/dynamic_link_library.h"
#include "utility/text/time_of_day.h"
#include "utility/messages/utility_messages.h"

using merl::ui::ControlId;
using merl::ui::ControlKind;
using namespace merl::utility;

namespace {

// How KTXUTLRC is loaded for the labels: a failure is shown as a message box and traced.
constexpr unsigned long kLoadStyle = 0x200029;

// The labels' string ids in KTXUTLRC and their built-in texts.
struct Label {
  unsigned long id;
  const char* builtIn;
};
constexpr std::array<Label, 3> kLabels = {{{213, "ELAPSED TIME : "}, {217, "CLOSE"}, {218, "STOP"}}};

// The time format: hours, minutes and seconds, separated as the locale separates them.
std::string timeFormat() {
  std::string format = "%H:%M:%S";
  _CTRYINFO info;
  // A '%' would start a conversion of its own.
  if (getCountryInfo(info) == 1 && info.timeSeparator != '\0' && info.timeSeparator != '%') {
    format[2] = info.timeSeparator;
    format[5] = info.timeSeparator;
  }
  return format;
}

// A part of the window that a style bit asks for.
struct Part {
  std::uint32_t bit;
  ControlId id;
  const std::string& text;
};

merl::ui::Control control(ControlKind kind, ControlId id, std::string text, merl::ui::Cell cell,
                          merl::ui::Align align = merl::ui::Align::kStart) {
  merl::ui::Control c;
  c.kind = kind;
  c.id = id;
  c.text = std::move(text);
  c.cell = cell;
  c.align = align;
  return c;
}

}  // namespace

ProgressIndicator::ProgressIndicator(_TYPE_Progress progress)
    : lease_(merl::ui::leaseGuiThread()),
      style_(progress.style),
      startTime_(localTimeOfDay()),
      timeFormat_(timeFormat()) {
  std::array<std::string, 3> labels;
  {
    // Released once the labels are read.
    DynamicLinkLibrary texts(kTextLibrary, kLoadStyle, progress.owner, "", 0, kErrorLogName);
    for (int i = 0; i < 3; ++i) {
      labels[i] = kLabels[i].builtIn;
      if (!texts.isLoaded()) continue;
      try {
        labels[i] = texts.loadText(kLabels[i].id);
      } catch (const merl::ResourceError&) {
        // The built-in text stands.
      }
    }
  }
  merl::ui::callOnGuiThread(lease_->backend(), [&] { build(progress, labels); });
}

void ProgressIndicator::build(const _TYPE_Progress& progress,
                              const std::array<std::string, 3>& labels) {
  frame_ = std::make_unique<merl::ui::FrameWindow>(merl::ui::WindowKind::kFrame, progress.title,
                                                   progress.owner);
  // The grid from row 2: the text lines across columns 2 to 7, the elapsed-time label and value
  // in columns 3 and 5, the button row across columns 2 to 7 with CLOSE and then STOP.
  int row = 2;
  const Part lines[] = {{kText1, kText1Id, progress.text1},
                        {kText2, kText2Id, progress.text2},
                        {kText3, kText3Id, progress.text3}};
  for (const Part& line : lines)
    if (style_ & line.bit)
      frame_->addControl(control(ControlKind::kStaticText, line.id, line.text, {row++, 2, 6}));
  frame_->addControl(control(ControlKind::kStaticText, kElapsedLabelId, labels[0], {row, 3, 1},
                             merl::ui::Align::kEnd));
  frame_->addControl(control(ControlKind::kStaticText, kElapsedId, "", {row++, 5, 1}));
  if (style_ & (kCloseButton | kStopButton)) {
    frame_->addControl(control(ControlKind::kButtonRow, kButtonRowId, "", {row, 2, 6},
                               merl::ui::Align::kCenter));
    const Part buttons[] = {{kCloseButton, kCloseId, labels[1]}, {kStopButton, kStopId, labels[2]}};
    for (const Part& button : buttons) {
      if (!(style_ & button.bit)) continue;
      merl::ui::Control push = control(ControlKind::kPushButton, button.id, button.text, {});
      push.row = kButtonRowId;
      frame_->addControl(std::move(push));
    }
  }
  showElapsed();
  // The system's default GUI font, a proportional one, at 8 points.
  frame_->setFont(merl::ui::Font{false, 8});
  frame_->addHandler(this);
  frame_->fitToContent();
}

ProgressIndicator::~ProgressIndicator() {
  auto teardown = [this] {
    if (!frame_) return;
    frame_->stopTimer();
    frame_->removeHandler(this);
    frame_.reset();
  };
  // Where the GUI thread has gone, nothing of it is left to run alongside.
  if (!merl::ui::callOnGuiThread(lease_->backend(), teardown)) teardown();
}

void ProgressIndicator::onWindow(std::function<void()> fn) {
  merl::ui::Backend& backend = lease_->backend();
  auto guarded = [this, fn = std::move(fn)] {
    if (frame_) fn();
  };
  if (merl::ui::guiThreadBackend() == &backend)
    guarded();
  else
    merl::ui::postToGuiThread(backend, std::move(guarded));
}

void ProgressIndicator::change(const std::function<void(Pending&)>& record) {
  const bool onGuiThread = merl::ui::guiThreadBackend() == &lease_->backend();
  {
    std::lock_guard guard(pendingLock_);
    record(pending_);
    if (pending_.queued && !onGuiThread) return;
    pending_.queued = true;
  }
  onWindow([this] { flush(); });
}

void ProgressIndicator::flush() {
  Pending changes;
  {
    std::lock_guard guard(pendingLock_);
    changes = std::exchange(pending_, Pending{});
  }
  if (changes.startTime) startTime_ = *changes.startTime;
  for (auto& [id, text] : changes.texts) frame_->setText(id, std::move(text));
  for (const auto& [id, colour] : changes.colours) frame_->setForeground(id, colour);
  for (const auto& [id, enabled] : changes.enabled) frame_->setEnabled(id, enabled);
  if (changes.elapsed) showElapsed();
  if (!changes.texts.empty()) frame_->fitToContent();
}

void ProgressIndicator::display() {
  updateTimer();
  onWindow([this] {
    frame_->startTimer(std::chrono::seconds(1));
    frame_->show();
  });
}

void ProgressIndicator::updateTimer() {
  change([](Pending& pending) { pending.elapsed = true; });
}

void ProgressIndicator::updateTimer(std::chrono::seconds timeOfDay) {
  const long seconds = static_cast<long>(timeOfDay.count()) % kSecondsPerDay;
  const std::chrono::seconds start(seconds < 0 ? seconds + kSecondsPerDay : seconds);
  change([start](Pending& pending) { pending.startTime = start; });
}

void ProgressIndicator::showElapsed() {
  // Reduced into one day, so that a run across midnight counts on.
  long elapsed = static_cast<long>((localTimeOfDay() - startTime_).count()) % kSecondsPerDay;
  if (elapsed < 0) elapsed += kSecondsPerDay;
  std::tm time{};
  time.tm_hour = static_cast<int>(elapsed / 3600);
  time.tm_min = static_cast<int>(elapsed / 60 % 60);
  time.tm_sec = static_cast<int>(elapsed % 60);
  char text[64];
  const std::size_t length = std::strftime(text, sizeof text, timeFormat_.c_str(), &time);
  frame_->setText(kElapsedId, std::string(text, length));
}

bool ProgressIndicator::buttonPressed(button which) {
  switch (which) {
    case STOP:
    case OTHER:
      onWindow([this] { frame_->dismiss(0); });
      return true;
    case CLOSE:
      onWindow([this] { frame_->hide(); });
      return true;
  }
  return false;
}

bool ProgressIndicator::command(merl::ui::FrameWindow&, ControlId id) {
  if (id == kCloseId) return buttonPressed(CLOSE);
  if (id != kStopId) return false;
  stopRequested_ = true;
  return buttonPressed(STOP);
}

bool ProgressIndicator::closeRequested(merl::ui::FrameWindow&) {
  // Closing the window while the work runs stops it.
  stopRequested_ = true;
  buttonPressed(STOP);
  return true;
}

void ProgressIndicator::timerTick(merl::ui::FrameWindow&) { updateTimer(); }

void ProgressIndicator::setText(ControlId id, std::string text) {
  change([&](Pending& pending) { pending.texts[id] = std::move(text); });
}

void ProgressIndicator::setForeground(ControlId id, merl::ui::Rgb colour) {
  change([&](Pending& pending) { pending.colours[id] = colour; });
}

void ProgressIndicator::setEnabled(ControlId id, bool enabled) {
  change([&](Pending& pending) { pending.enabled[id] = enabled; });
}

void ProgressIndicator::updateText1(std::string text) { setText(kText1Id, std::move(text)); }
void ProgressIndicator::updateText2(std::string text) { setText(kText2Id, std::move(text)); }
void ProgressIndicator::updateText3(std::string text) { setText(kText3Id, std::move(text)); }
void ProgressIndicator::updateTimertext(std::string text) {
  setText(kElapsedLabelId, std::move(text));
}
void ProgressIndicator::updateStopbutton(std::string text) { setText(kStopId, std::move(text)); }
void ProgressIndicator::updateClosebutton(std::string text) { setText(kCloseId, std::move(text)); }

void ProgressIndicator::updateStopbutton(int enable) { setEnabled(kStopId, enable != 0); }
void ProgressIndicator::updateClosebutton(int enable) { setEnabled(kCloseId, enable != 0); }

void ProgressIndicator::updateText1(merl::ui::Rgb colour) { setForeground(kText1Id, colour); }
void ProgressIndicator::updateText2(merl::ui::Rgb colour) { setForeground(kText2Id, colour); }
void ProgressIndicator::updateText3(merl::ui::Rgb colour) { setForeground(kText3Id, colour); }
void ProgressIndicator::updateTimertext(merl::ui::Rgb colour) {
  setForeground(kElapsedLabelId, colour);
}
void ProgressIndicator::updateTimer(merl::ui::Rgb colour) { setForeground(kElapsedId, colour); }
void ProgressIndicator::updateStopbutton(merl::ui::Rgb colour) { setForeground(kStopId, colour); }
void ProgressIndicator::updateClosebutton(merl::ui::Rgb colour) {
  setForeground(kCloseId, colour);
}
