// The message box of a numbered message, answered by a scripted window back end.

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/base/i_exception.h"
#include "platform/testing/trace_file.h"
#include "platform/ui/testing/scripted_logon_prompt.h"
#include "utility/messages/msg_info.h"

namespace {

using merl::ui::BoxAnswer;
using merl::ui::MessageBox;

std::uint8_t answer(BoxAnswer button) { return static_cast<std::uint8_t>(button); }

// An owner window that records its titles, or refuses them.
class RecordingWindow : public merl::ui::Window {
 public:
  explicit RecordingWindow(bool refuses = false) : refuses_(refuses) {}
  void setTitle(const std::string& title) override {
    if (refuses_) throw IInvalidParameter("no title here");
    titles.push_back(title);
  }
  std::vector<std::string> titles;

 private:
  bool refuses_;
};

class MsgInfoDialog : public ::testing::Test {
 protected:
  // The boxes shown so far.
  std::vector<MessageBox> boxes() const {
    std::vector<MessageBox> result;
    for (const auto& shown : prompt_->shown()) result.push_back(std::get<MessageBox>(shown));
    return result;
  }
  std::shared_ptr<merl::ui::ScriptedLogonPrompt> prompt_ =
      std::make_shared<merl::ui::ScriptedLogonPrompt>();
  merl::ui::ScopedLogonPrompt scope_{prompt_};
};

TEST_F(MsgInfoDialog, TheBoxShowsHeaderTextIconAndButtons) {
  struct Case {
    unsigned long style;
    const char* text;
    MessageBox::Buttons buttons;
    MessageBox::Icon icon;
    void (merl::ui::ScriptedLogonPrompt::*answer)();
    std::uint8_t response;
  };
  using P = merl::ui::ScriptedLogonPrompt;
  const Case cases[] = {
      {0x300029, "E Replace %1?", MessageBox::Buttons::kYesNoCancel, MessageBox::Icon::kError,
       &P::answerNo, answer(BoxAnswer::kNo)},
      {0x220029, "W Replace %1?", MessageBox::Buttons::kOkCancel, MessageBox::Icon::kWarning,
       &P::answerCancel, answer(BoxAnswer::kCancel)},
      {0x280029, "Q Replace %1?", MessageBox::Buttons::kYesNo, MessageBox::Icon::kQuestion,
       &P::answerYes, answer(BoxAnswer::kYes)},
      {0x29, "I Replace %1?", MessageBox::Buttons::kOk, MessageBox::Icon::kInformation,
       &P::answerYes, answer(BoxAnswer::kYes)},
      {0x190029, "B Replace %1?", MessageBox::Buttons::kYesNoCancel, MessageBox::Icon::kError,
       &P::answerYes, answer(BoxAnswer::kYes)},  // the highest button bit wins
  };
  for (const Case& c : cases) {
    ((*prompt_).*c.answer)();
    MsgInfo ready("KTX", 1178, "", 0, c.style, c.text, "A.RPG");
    EXPECT_EQ(ready.show(nullptr, "", 0, "KTXERROR.LOG"), 1);
    EXPECT_EQ(ready.response(), c.response) << std::hex << c.style;
    const MessageBox box = boxes().back();
    EXPECT_EQ(box.title, std::string("KTX1178") + ready.severityLetter() + "  ");
    EXPECT_EQ(box.text, "Replace A.RPG?");
    EXPECT_EQ(box.buttons, c.buttons) << std::hex << c.style;
    EXPECT_EQ(box.icon, c.icon) << std::hex << c.style;
    EXPECT_EQ(box.helpId, 0u);
  }
}

TEST_F(MsgInfoDialog, TheTitleGoesOnARealOwner) {
  merl::testing::TraceFile trace;
  RecordingWindow owner;
  MsgInfo message("KTX", 5, "", 0, 0x200029, "E text");
  message.show(&owner, "Editor - A.RPG", 77, "");
  EXPECT_EQ(owner.titles, std::vector<std::string>{"Editor - A.RPG"});
  EXPECT_EQ(boxes().back().owner, &owner);
  EXPECT_EQ(boxes().back().helpId, 77u);

  // Without the style bit, without a title or on the desktop, nothing is put on the owner.
  MsgInfo plain("KTX", 5, "", 0, 0x29, "E text");
  plain.show(&owner, "Other", 77, "");
  message.show(&owner, "", 77, "");
  merl::ui::DesktopWindow desktop;
  message.show(&desktop, "Desktop", 77, "");
  EXPECT_EQ(owner.titles.size(), 1u);
  for (std::size_t i = 1; i < boxes().size(); ++i) EXPECT_EQ(boxes()[i].helpId, 0u);

  // An owner that refuses its title: EXC0113 with the title, and the box shown all the same.
  RecordingWindow refusing(true);
  EXPECT_EQ(message.show(&refusing, "Refused title", 77, ""), 1);
  EXPECT_EQ(boxes().size(), 5u);
  EXPECT_EQ(boxes().back().helpId, 0u);
  const auto reported = trace.startingWith("ExcInfo 113 ");
  ASSERT_EQ(reported.size(), 1u);
  EXPECT_NE(reported[0].find("Refused title"), std::string::npos);
}

// A back end that cannot show a box.
class BrokenPrompt : public merl::ui::WindowLogonPrompt {
 public:
  BoxAnswer message(const MessageBox&) override { throw std::runtime_error("no window"); }
};

TEST(MsgInfoNoAnswer, ABoxThatCannotBeShownGivesNoResponse) {
  merl::ui::ScopedLogonPrompt scope(std::make_shared<BrokenPrompt>());
  MsgInfo message("KTX", 5, "", 0, 0x29, "E text");
  EXPECT_EQ(message.show(nullptr, "", 0, ""), 0);
  EXPECT_EQ(message.response(), MsgInfo::kNoResponse);
}

}  // namespace
