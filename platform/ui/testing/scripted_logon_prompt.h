#pragma once
// A logon prompt for tests: it records every box shown and answers from a script, one scripted
// answer per box in the order the boxes come. With nothing left in the script a logon or
// change-password dialog is cancelled and a message box takes its default answer. A
// change-password dialog answered OK with two entries that differ shows its mismatch box, which
// takes the next answer, and stays open. Thread-safe.

#include <deque>
#include <mutex>
#include <string>
#include <variant>
#include <vector>

#include "platform/ui/logon_prompt.h"

namespace merl::ui {

class ScriptedLogonPrompt : public LogonPrompt {
 public:
  // One box as it was shown.
  using Shown = std::variant<LogonBox, MessageBox, ChangePasswordBox>;

  // Scripts OK for the next box; for a logon dialog with these values entered.
  void answerOk(std::string userId = {}, std::string password = {});
  // Scripts OK for the next box; for a change-password dialog with these values entered.
  void answerChangePassword(std::string newPassword, std::string again, bool savePassword);
  void answerCancel();
  void answerYes();
  void answerNo();

  BoxAnswer logon(LogonBox& box) override;
  BoxAnswer changePassword(ChangePasswordBox& box) override;
  BoxAnswer message(const MessageBox& box) override;

  std::vector<Shown> shown() const;
  // The logon dialogs shown, in order.
  std::vector<LogonBox> logons() const;
  std::size_t unanswered() const;

 private:
  struct Answer {
    BoxAnswer answer;
    std::string userId;    // or the new password
    std::string password;  // or the new password again
    bool savePassword = false;
  };
  // The next scripted answer for a dialog; a cancel when the script is used up. Caller holds
  // lock_.
  Answer nextDialogAnswer();

  mutable std::mutex lock_;  // guards script_ and shown_
  std::deque<Answer> script_;
  std::vector<Shown> shown_;
};

// Installs a prompt for the life of the object and restores the headless one afterwards.
class ScopedLogonPrompt {
 public:
  explicit ScopedLogonPrompt(std::shared_ptr<LogonPrompt> prompt) {
    setLogonPrompt(std::move(prompt));
  }
  ~ScopedLogonPrompt() { setLogonPrompt(nullptr); }
  ScopedLogonPrompt(const ScopedLogonPrompt&) = delete;
  ScopedLogonPrompt& operator=(const ScopedLogonPrompt&) = delete;
};

}  // namespace merl::ui
