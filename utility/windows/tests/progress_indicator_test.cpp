// The progress window on each back end, driven through its widgets (or its model), on a clock
// the test sets.

#include "utility/windows/progress_indicator.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/resource/resource_library.h"
#include "platform/testing/wait_until.h"
#include "platform/ui/qt/testing/test_back_ends.h"
#include "utility/text/time_of_day.h"

namespace {

using merl::ui::ControlId;
using merl::ui::FrameWindow;
using merl::ui::testing::Driver;
using P = ProgressIndicator;

constexpr long kHour = 3600;
constexpr std::uint32_t kEveryPart =
    P::kText1 | P::kText2 | P::kText3 | P::kCloseButton | P::kStopButton;

class ProgressWindowTest : public merl::ui::testing::BackendTest {
 protected:
  std::string shown(P& progress, ControlId id) {
    return onGui([&] { return driver().shownText(progress.frame(), id); });
  }
  // Waits, events running, until the window shows `text` in the control; false after the
  // common bound.
  bool waitForText(P& progress, ControlId id, const std::string& text) {
    const auto deadline = std::chrono::steady_clock::now() + merl::testing::kWaitBound;
    while (shown(progress, id) != text)
      if (std::chrono::steady_clock::now() > deadline) return false;
    return true;
  }

  std::atomic<long> now{10 * kHour};
  merl::utility::ScopedTimeOfDay clock{[this] { return std::chrono::seconds(now.load()); }};
};

std::vector<ControlId> controlIds(const FrameWindow& frame) {
  std::vector<ControlId> ids;
  for (const merl::ui::Control& control : frame.controls()) ids.push_back(control.id);
  return ids;
}

TEST_P(ProgressWindowTest, TheStyleChoosesTheParts) {
  struct Case {
    std::uint32_t style;
    std::vector<ControlId> ids;
  };
  const Case cases[] = {
      {0, {P::kElapsedLabelId, P::kElapsedId}},
      {P::kText2 | P::kStopButton,
       {P::kText2Id, P::kElapsedLabelId, P::kElapsedId, P::kButtonRowId, P::kStopId}},
      {kEveryPart | 0x1, {P::kText1Id, P::kText2Id, P::kText3Id, P::kElapsedLabelId, P::kElapsedId,
                          P::kButtonRowId, P::kCloseId, P::kStopId}},
  };
  const merl::ResourceLibrary texts("KTXUTLRC");
  for (const Case& c : cases) {
    P progress({c.style, nullptr, "Copying", "one", "two", "three"});
    EXPECT_EQ(onGui([&] { return controlIds(progress.frame()); }), c.ids) << std::hex << c.style;
    // A part the style did not make is not made by its setter either.
    progress.updateText1("later");
    progress.updateClosebutton(0);
    onGui([&] {
      FrameWindow& frame = progress.frame();
      EXPECT_EQ(frame.control(P::kText1Id) != nullptr, (c.style & P::kText1) != 0);
      EXPECT_EQ(driver().shownText(frame, P::kElapsedLabelId), texts.string(213));
      if (c.style & P::kStopButton) {
        EXPECT_EQ(driver().shownText(frame, P::kStopId), texts.string(218));
      }
      EXPECT_EQ(driver().shownText(frame, P::kElapsedId), "00:00:00");
      EXPECT_FALSE(driver().shownVisible(frame)) << "hidden until displayed";
    });
  }
}

TEST_P(ProgressWindowTest, TheElapsedTimeCountsOnTheClockAndAcrossMidnight) {
  struct Case {
    long start;
    long later;
    const char* shown;
  };
  const Case cases[] = {
      {10 * kHour, 10 * kHour, "00:00:00"},
      {10 * kHour, 10 * kHour + 125, "00:02:05"},
      {23 * kHour + 59 * 60, 60, "00:02:00"},
  };
  for (const Case& c : cases) {
    now = c.start;
    P progress({P::kText1, nullptr, "Copying", "one", "", ""});
    progress.display();
    now = c.later;
    onGui([&] { driver().tick(progress.frame()); });
    EXPECT_EQ(shown(progress, P::kElapsedId), c.shown) << c.start << " to " << c.later;
    // A new start time counts from there at the next tick.
    progress.updateTimer(std::chrono::seconds(c.later - kHour));
    onGui([&] { driver().tick(progress.frame()); });
    EXPECT_EQ(shown(progress, P::kElapsedId), "01:00:00");
  }
}

TEST_P(ProgressWindowTest, TheTimerTicksOnItsOwnOnceDisplayed) {
  P progress({0, nullptr, "Copying", "", "", ""});
  progress.display();
  EXPECT_TRUE(onGui([&] { return driver().shownVisible(progress.frame()); }));
  now += 3;
  EXPECT_TRUE(waitForText(progress, P::kElapsedId, "00:00:03"));
}

TEST_P(ProgressWindowTest, StopDismissesCloseHidesAndTheTitleBarStops) {
  struct Case {
    const char* name;
    std::function<void(Driver&, FrameWindow&)> act;
    bool stopRequested;
    bool dismissed;
  };
  const Case cases[] = {
      {"Stop", [](Driver& d, FrameWindow& f) { d.press(f, P::kStopId); }, true, true},
      {"Close", [](Driver& d, FrameWindow& f) { d.press(f, P::kCloseId); }, false, false},
      {"TitleBar", [](Driver& d, FrameWindow& f) { d.close(f); }, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    P progress({P::kStopButton | P::kCloseButton, nullptr, "Copying", "", "", ""});
    progress.display();
    onGui([&] { c.act(driver(), progress.frame()); });
    EXPECT_EQ(progress.stopRequested(), c.stopRequested);
    onGui([&] {
      FrameWindow& frame = progress.frame();
      EXPECT_FALSE(driver().shownVisible(frame));
      EXPECT_EQ(frame.dismissed(), c.dismissed);
      if (c.dismissed) {
        EXPECT_EQ(frame.result(), 0);
      }
    });
  }
}

TEST_P(ProgressWindowTest, ASubclassHearsTheButtonsInsteadOfTheDefault) {
  class Recording : public P {
   public:
    using P::P;
    bool buttonPressed(button which) override {
      pressed.push_back(which);
      return true;
    }
    std::vector<button> pressed;  // GUI thread
  };
  Recording progress({P::kStopButton | P::kCloseButton, nullptr, "Copying", "", "", ""});
  progress.display();
  onGui([&] {
    driver().press(progress.frame(), P::kStopId);
    driver().press(progress.frame(), P::kCloseId);
    EXPECT_TRUE(driver().shownVisible(progress.frame()));
  });
  EXPECT_EQ(progress.pressed, (std::vector<P::button>{P::STOP, P::CLOSE}));
  EXPECT_TRUE(progress.stopRequested());
}

TEST_P(ProgressWindowTest, WorkOnAnotherThreadStopsWhenAskedThroughTheWindow) {
  const std::function<void(Driver&, FrameWindow&)> stops[] = {
      [](Driver& d, FrameWindow& f) { d.press(f, P::kStopId); },
      [](Driver& d, FrameWindow& f) { d.close(f); }};
  for (const auto& stop : stops) {
    P progress({P::kText1 | P::kStopButton, nullptr, "Copying", "", "", ""});
    progress.display();
    std::atomic<int> done{0};
    std::thread work([&] {
      for (int i = 0; !progress.stopRequested(); ++i) {
        progress.updateText1("record " + std::to_string(i));
        progress.updateTimer();
        progress.updateTimer(merl::ui::Rgb{static_cast<std::uint8_t>(i), 0, 0});
        done = i;
      }
    });
    while (done < 50) std::this_thread::yield();
    onGui([&] { stop(driver(), progress.frame()); });
    work.join();
    // The latest text of the work reaches the window.
    onGui([&] {
      EXPECT_EQ(driver().shownText(progress.frame(), P::kText1Id),
                "record " + std::to_string(done.load()));
      EXPECT_FALSE(driver().shownVisible(progress.frame()));
    });
  }
}

TEST_P(ProgressWindowTest, ALongerTextWidensTheWindowAndColoursReachTheirControls) {
  P progress({P::kText1 | P::kStopButton, nullptr, "Copying", "short", "", ""});
  const long before = onGui([&] { return progress.frame().size().width; });
  progress.updateText1(std::string(60, 'W'));
  progress.updateTimer(merl::ui::Rgb{200, 0, 0});
  progress.updateStopbutton(0);
  onGui([&] {
    FrameWindow& frame = progress.frame();
    EXPECT_GT(frame.size().width, before);
    EXPECT_EQ(frame.control(P::kElapsedId)->foreground, (merl::ui::Rgb{200, 0, 0}));
    EXPECT_FALSE(driver().shownEnabled(frame, P::kStopId));
  });
}

MERL_ON_EACH_BACKEND(ProgressWindowTest);

}  // namespace
