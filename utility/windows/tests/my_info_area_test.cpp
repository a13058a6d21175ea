// The information area of a frame on each back end, following the frame's menus as its user
// moves through them.

#include "utility/windows/my_info_area.h"

#include <gtest/gtest.h>

#include "platform/base/i_exception.h"
#include "platform/resource/resource_library.h"
#include "platform/ui/qt/testing/test_back_ends.h"
#include "platform/ui/user_resources.h"

namespace {

using merl::ui::FrameWindow;
using merl::ui::testing::Driver;
using Kind = myInfoArea::ShownKind;

constexpr merl::ui::ControlId kArea = 500;
// The frame's menu: File (10) with Open (13), Close (17), Stop (18, disabled) and Other (99).
// With the text id base 200 their help texts are KTXUTLRC's 213, 217, 218; 299 is none.
constexpr unsigned long kFile = 10, kOpen = 13, kClose = 17, kStop = 18, kOther = 99;
constexpr unsigned long kBase = 200;

class InfoAreaTest : public merl::ui::testing::BackendTest {
 protected:
  void SetUp() override {
    BackendTest::SetUp();
    if (HasFatalFailure()) return;
    onGui([&] {
      frame = std::make_unique<FrameWindow>(merl::ui::WindowKind::kFrame, "Library list");
      merl::ui::Menu& file = frame->menuBar().addSubmenu(kFile, "File");
      for (unsigned long item : {kOpen, kClose, kStop, kOther})
        file.addCommand(item, "Item " + std::to_string(item));
      frame->menuChanged();
      frame->setMenuItemEnabled(kStop, false);
      frame->show();
    });
  }
  void TearDown() override {
    onGui([&] {
      area.reset();
      frame.reset();
    });
    BackendTest::TearDown();
  }
  std::string text(unsigned long id) const { return texts.string(id).value_or("?"); }

  const merl::ResourceLibrary texts{"KTXUTLRC"};
  std::unique_ptr<FrameWindow> frame;  // GUI thread
  std::unique_ptr<myInfoArea> area;    // GUI thread
};

TEST_P(InfoAreaTest, TheAreaFollowsTheMenuItemUnderTheCursor) {
  struct Step {
    const char* name;
    std::function<void(Driver&, FrameWindow&)> act;
    std::string shown;
    Kind kind;
    bool menuActive;
  };
  const Step steps[] = {
      {"help", [](Driver& d, FrameWindow& f) { d.hoverMenuItem(f, kOpen); }, text(213),
       Kind::kItemText, true},
      {"missing", [](Driver& d, FrameWindow& f) { d.hoverMenuItem(f, kOther); }, "no help",
       Kind::kMissing, true},
      {"disabled", [](Driver& d, FrameWindow& f) { d.hoverMenuItem(f, kStop); }, "not now",
       Kind::kDisabled, true},
      {"closed", [](Driver& d, FrameWindow& f) { d.closeMenus(f); }, "ready", Kind::kInactive,
       false},
      {"again", [](Driver& d, FrameWindow& f) { d.hoverMenuItem(f, kClose); }, text(217),
       Kind::kItemText, true},
  };
  onGui([&] {
    area = std::make_unique<myInfoArea>(frame.get(), "KTXUTLRC", kArea);
    area->setTextIdBase(kBase).setMissingText("no help").setDisabledText("not now");
    area->setInactiveText("ready");
    EXPECT_EQ(driver().shownText(*frame, kArea), "ready") << "a set text shows at once";
    for (const Step& step : steps) {
      step.act(driver(), *frame);
      EXPECT_EQ(driver().shownText(*frame, kArea), step.shown) << step.name;
      EXPECT_EQ(area->shownKind(), step.kind) << step.name;
      EXPECT_EQ(area->menuActive(), step.menuActive) << step.name;
    }
    // Without a disabled text, a disabled item shows its help.
    area->setDisabledText("");
    driver().hoverMenuItem(*frame, kStop);
    EXPECT_EQ(driver().shownText(*frame, kArea), text(218));
    driver().closeMenus(*frame);
  });
}

TEST_P(InfoAreaTest, TextsComeByIdAndAreCutAtTheLine) {
  onGui([&] {
    area = std::make_unique<myInfoArea>(frame.get(), kArea, "KTXUTLRC");
    std::vector<std::pair<std::string, std::string>> heard;
    area->addObserver([&](const char* id, const std::string& value) { heard.emplace_back(id, value); });
    area->setTextIdBase(100);
    EXPECT_EQ(area->itemText(2), text(102));
    // The string-id setters read the id as it is, without the base.
    area->setMissingText(213UL);
    EXPECT_EQ(area->missingText(), text(213));
    area->setMissingText(213UL);  // the same text again: nothing to tell
    EXPECT_THROW(area->setInactiveText(99999UL), merl::ResourceError);
    area->setInactiveText(std::string(100, 'x'));
    EXPECT_EQ(driver().shownText(*frame, kArea), std::string(80, 'x'));
    EXPECT_EQ(heard, (std::vector<std::pair<std::string, std::string>>{
                         {myInfoArea::missingTextId, text(213)},
                         {myInfoArea::inactiveTextId, std::string(100, 'x')}}));
  });
}

TEST_P(InfoAreaTest, MoreLinesAskForAHigherNarrowerArea) {
  onGui([&] {
    area = std::make_unique<myInfoArea>(frame.get(), kArea);
    area->setInactiveText("Select a library and press Enter to work with its members.");
    const merl::ui::Size line = area->minimumSize();
    ASSERT_GT(line.width, 0);
    area->setLineCount(2);
    EXPECT_EQ(area->minimumSize(), (merl::ui::Size{2 * line.width / 3, 2 * line.height}));
    EXPECT_TRUE(frame->control(kArea)->wrap);
    area->setLineCount(1);
    EXPECT_EQ(area->minimumSize(), line);
    EXPECT_FALSE(frame->control(kArea)->wrap);
    EXPECT_THROW(area->setLineCount(0), IInvalidParameter);
    EXPECT_THROW(area->handleEventsFor(static_cast<FrameWindow*>(nullptr)), IInvalidParameter);
    try {
      area->handleEventsFor(static_cast<merl::ui::Window*>(frame.get()));
      ADD_FAILURE() << "a plain window is refused";
    } catch (const IInvalidRequest& e) {
      EXPECT_EQ(e.errorId(), 2u);
    }
    // Gone, the area leaves the frame.
    area.reset();
    EXPECT_EQ(frame->control(kArea), nullptr);
  });
}

TEST_P(InfoAreaTest, WithoutALibraryOfItsOwnTheApplicationsTextsServe) {
  merl::ui::setUserResourceLibrary("KTXUTLRC");
  onGui([&] {
    area = std::make_unique<myInfoArea>(frame.get(), kArea);
    area->setTextIdBase(kBase);
    EXPECT_EQ(area->itemText(kOpen), text(213));
    std::string named;
    area->addObserver([&](const char*, const std::string& value) { named = value; });
    area->setResourceLibrary("GWQCLOG9");
    EXPECT_EQ(named, "GWQCLOG9");
    EXPECT_EQ(area->itemText(kOpen), "") << "GWQCLOG9 has no text 213";
  });
  merl::ui::setUserResourceLibrary("");
}

MERL_ON_EACH_BACKEND(InfoAreaTest);

}  // namespace
