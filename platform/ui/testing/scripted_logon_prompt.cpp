#include "platform/ui/testing/scripted_logon_prompt.h"

namespace merl::ui {

void ScriptedLogonPrompt::answerOk(std::string userId, std::string password) {
  std::lock_guard guard(lock_);
  script_.push_back({BoxAnswer::kOk, std::move(userId), std::move(password)});
}

void ScriptedLogonPrompt::answerChangePassword(std::string newPassword, std::string again,
                                               bool savePassword) {
  std::lock_guard guard(lock_);
  script_.push_back({BoxAnswer::kOk, std::move(newPassword), std::move(again), savePassword});
}

void ScriptedLogonPrompt::answerCancel() {
  std::lock_guard guard(lock_);
  script_.push_back({BoxAnswer::kCancel, {}, {}});
}

void ScriptedLogonPrompt::answerYes() {
  std::lock_guard guard(lock_);
  script_.push_back({BoxAnswer::kYes, {}, {}});
}

void ScriptedLogonPrompt::answerNo() {
  std::lock_guard guard(lock_);
  script_.push_back({BoxAnswer::kNo, {}, {}});
}

ScriptedLogonPrompt::Answer ScriptedLogonPrompt::nextDialogAnswer() {
  if (script_.empty()) return {BoxAnswer::kCancel, {}, {}};
  Answer next = std::move(script_.front());
  script_.pop_front();
  return next;
}

BoxAnswer ScriptedLogonPrompt::logon(LogonBox& box) {
  std::lock_guard guard(lock_);
  shown_.emplace_back(box);
  Answer next = nextDialogAnswer();
  if (next.answer == BoxAnswer::kOk) {
    box.userId = std::move(next.userId);
    box.password = std::move(next.password);
  }
  return next.answer;
}

BoxAnswer ScriptedLogonPrompt::changePassword(ChangePasswordBox& box) {
  std::lock_guard guard(lock_);
  shown_.emplace_back(box);
  for (;;) {
    Answer next = nextDialogAnswer();
    if (next.answer != BoxAnswer::kOk) return next.answer;
    if (next.userId == next.password) {
      box.newPassword = std::move(next.userId);
      box.again = std::move(next.password);
      box.savePassword = next.savePassword;
      return BoxAnswer::kOk;
    }
    // As the dialog does: the mismatch box comes up over it, takes the next answer, and the
    // dialog stays open for the one after.
    shown_.emplace_back(box.mismatch);
    if (!script_.empty()) script_.pop_front();
  }
}

BoxAnswer ScriptedLogonPrompt::message(const MessageBox& box) {
  std::lock_guard guard(lock_);
  shown_.emplace_back(box);
  if (script_.empty()) return box.defaultAnswer;
  BoxAnswer answer = script_.front().answer;
  script_.pop_front();
  return answer;
}

std::vector<ScriptedLogonPrompt::Shown> ScriptedLogonPrompt::shown() const {
  std::lock_guard guard(lock_);
  return shown_;
}

std::vector<LogonBox> ScriptedLogonPrompt::logons() const {
  std::lock_guard guard(lock_);
  std::vector<LogonBox> result;
  for (const Shown& box : shown_)
    if (const auto* logon = std::get_if<LogonBox>(&box)) result.push_back(*logon);
  return result;
}

std::size_t ScriptedLogonPrompt::unanswered() const {
  std::lock_guard guard(lock_);
  return script_.size();
}

}  // namespace merl::ui
