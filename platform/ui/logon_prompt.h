#pragma once
// The logon prompt: the modal dialog that asks for a user id and password for a remote location,
// and the message boxes shown with it.
//
// The library asks the current prompt (logonPrompt()). By default that is the headless prompt,
// which cancels every logon dialog (there is nobody to answer it) and prints each message box to
// standard error, taking its default answer. A windowing back end or a test installs its own
// with setLogonPrompt. Prompts are called from any thread; an implementation serialises itself.

#include <memory>
#include <string>

namespace merl::ui {

// The button that ended a dialog or message box (the values are the Windows results: a result of
// 2 means cancel to every caller).
enum class BoxAnswer { kOk = 1, kCancel = 2, kYes = 6, kNo = 7 };

struct LogonBox {
  std::string location;       // shown in the dialog
  std::string userId;         // filled in; on kOk what was entered
  std::string password;       // filled in; on kOk what was entered
  std::string text;           // kept with the dialog, not shown
  bool focusOnUserId = true;  // input focus in the user-id field, else in the password field
};

struct MessageBox {
  enum class Buttons { kOk, kYesNo };
  unsigned titleId = 0;  // resource ids of the texts
  unsigned textId = 0;
  std::string title;
  std::string text;
  Buttons buttons = Buttons::kOk;
  BoxAnswer defaultAnswer = BoxAnswer::kOk;
};

class LogonPrompt {
 public:
  virtual ~LogonPrompt() = default;
  // Shows the modal logon dialog. kOk: box.userId and box.password hold the entered values;
  // kCancel: the user cancelled or closed it, and the box is unchanged.
  virtual BoxAnswer logon(LogonBox& box) = 0;
  // Shows a modal message box and returns the button pressed.
  virtual BoxAnswer message(const MessageBox& box) = 0;
};

// Cancels every logon; prints message boxes to standard error with their default answer.
class HeadlessLogonPrompt : public LogonPrompt {
 public:
  BoxAnswer logon(LogonBox& box) override;
  BoxAnswer message(const MessageBox& box) override;
};

// The current prompt (never null).
std::shared_ptr<LogonPrompt> logonPrompt();
// Installs a prompt; null restores the headless one.
void setLogonPrompt(std::shared_ptr<LogonPrompt> prompt);

}  // namespace merl::ui
