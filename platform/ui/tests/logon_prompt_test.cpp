#include "platform/ui/logon_prompt.h"

#include <gtest/gtest.h>

#include "platform/ui/testing/scripted_logon_prompt.h"

namespace {

using merl::ui::BoxAnswer;
using merl::ui::ChangePasswordBox;
using merl::ui::LogonBox;
using merl::ui::MessageBox;

TEST(LogonPrompt, WithoutADisplayLogonsAreCancelledAndBoxesTakeTheirDefault) {
  LogonBox box{"SYS1", "JOE", "", "", false, ""};
  EXPECT_EQ(merl::ui::logonPrompt()->logon(box), BoxAnswer::kCancel);
  EXPECT_EQ(box.userId, "JOE");
  ChangePasswordBox change{"SYS1", "JOE", "", "", true, "", {}};
  EXPECT_EQ(merl::ui::logonPrompt()->changePassword(change), BoxAnswer::kCancel);
  MessageBox question;
  question.buttons = MessageBox::Buttons::kYesNo;
  question.defaultAnswer = BoxAnswer::kNo;
  EXPECT_EQ(merl::ui::logonPrompt()->message(question), BoxAnswer::kNo);
}

TEST(LogonPrompt, AScriptedPromptAnswersInOrderAndRecordsEveryBox) {
  auto scripted = std::make_shared<merl::ui::ScriptedLogonPrompt>();
  {
    merl::ui::ScopedLogonPrompt scope(scripted);
    scripted->answerYes();
    scripted->answerOk("ANN", "pw");
    scripted->answerNo();
    scripted->answerChangePassword("new1", "new2", true);  // differ: the mismatch box comes up
    scripted->answerOk();                                  // and is answered
    scripted->answerChangePassword("new1", "new1", true);  // the dialog is still open
    MessageBox question;
    question.buttons = MessageBox::Buttons::kYesNo;
    EXPECT_EQ(merl::ui::logonPrompt()->message(question), BoxAnswer::kYes);
    LogonBox box{"SYS1", "", "", "", true, ""};
    EXPECT_EQ(merl::ui::logonPrompt()->logon(box), BoxAnswer::kOk);
    EXPECT_EQ(box.userId + "/" + box.password, "ANN/pw");
    EXPECT_EQ(merl::ui::logonPrompt()->message(question), BoxAnswer::kNo);
    ChangePasswordBox change{"SYS1", "ANN", "", "", false, "", {}};
    change.mismatch.textId = 5700;
    EXPECT_EQ(merl::ui::logonPrompt()->changePassword(change), BoxAnswer::kOk);
    EXPECT_EQ(change.newPassword + "/" + change.again, "new1/new1");
    EXPECT_TRUE(change.savePassword);
    // Script used up: a logon or password change is cancelled, a box takes its default.
    EXPECT_EQ(merl::ui::logonPrompt()->logon(box), BoxAnswer::kCancel);
    EXPECT_EQ(merl::ui::logonPrompt()->changePassword(change), BoxAnswer::kCancel);
    EXPECT_EQ(merl::ui::logonPrompt()->message(question), BoxAnswer::kOk);
    const auto shown = scripted->shown();
    ASSERT_EQ(shown.size(), 8u);
    EXPECT_EQ(std::get<MessageBox>(shown[4]).textId, 5700u) << "shown over the dialog";
    ASSERT_EQ(scripted->logons().size(), 2u);
    EXPECT_EQ(scripted->logons()[0].userId, "") << "recorded as shown, before the answer";
  }
  EXPECT_NE(merl::ui::logonPrompt(), scripted) << "the scope restores the window prompt";
}

}  // namespace
