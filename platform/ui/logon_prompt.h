#pragma once
// The logon prompt: the modal dialog that asks for a user id and password for a remote location,
// the dialog that asks for a new password when the host reports the old one expired, and the
// message boxes shown with them.
//
// The library asks the current prompt (logonPrompt()). By default that is the headless prompt,
// which cancels every logon and change-password dialog (there is nobody to answer it) and prints
// each message box to standard error, taking its default answer. A windowing back end or a test
// installs its own with setLogonPrompt. Prompts are called from any thread; an implementation
// serialises itself.

#include <memory>
#include <string>

#include "platform/ui/window.h"

namespace merl::ui {

// The button that ended a dialog or message box (the values are the Windows results: a result of
// 2 means cancel to every caller; an Enter button answers kOk).
enum class BoxAnswer {
  kOk = 1,
  kCancel = 2,
  kAbort = 3,
  kRetry = 4,
  kIgnore = 5,
  kYes = 6,
  kNo = 7
};

struct LogonBox {
  std::string location;       // shown in the dialog
  std::string userId;         // filled in; on kOk what was entered
  std::string password;       // filled in; on kOk what was entered
  std::string text;           // kept with the dialog, not shown
  bool focusOnUserId = true;  // input focus in the user-id field, else in the password field
};

// The change-password dialog: the system and user id shown, two entry fields of at most 10
// characters for the new password (OK is enabled only while both hold text), and a check box
// "save the password".
struct ChangePasswordBox {
  std::string systemName;     // shown
  std::string userId;         // shown
  std::string newPassword;    // on kOk the first entry field
  std::string again;          // on kOk the second entry field
  bool savePassword = false;  // the check box: selected at start when set; on kOk its state
};

struct MessageBox {
  enum class Buttons {
    kOk,
    kOkCancel,
    kYesNo,
    kYesNoCancel,
    kAbortRetryIgnore,
    kRetryCancel,
    kCancel,
    kEnter,
    kEnterCancel,
  };
  enum class Icon { kNone, kInformation, kQuestion, kWarning, kError };
  unsigned titleId = 0;  // resource ids of the texts (0: the texts are given ready)
  unsigned textId = 0;
  std::string title;
  std::string text;
  Buttons buttons = Buttons::kOk;
  BoxAnswer defaultAnswer = BoxAnswer::kOk;
  Icon icon = Icon::kNone;
  Window* owner = nullptr;   // the window the box belongs to; null: none
  unsigned long helpId = 0;  // the help panel of the box's help button; 0: none
};

class LogonPrompt {
 public:
  virtual ~LogonPrompt() = default;
  // Shows the modal logon dialog. kOk: box.userId and box.password hold the entered values;
  // kCancel: the user cancelled or closed it, and the box is unchanged.
  virtual BoxAnswer logon(LogonBox& box) = 0;
  // Shows the modal change-password dialog with the box's values in its fields. kOk: the box
  // holds what was entered; kCancel: the user cancelled or closed it, and the box is unchanged.
  virtual BoxAnswer changePassword(ChangePasswordBox& box) = 0;
  // Shows a modal message box and returns the button pressed.
  virtual BoxAnswer message(const MessageBox& box) = 0;
};

// Cancels every logon and password change; prints message boxes to standard error with their
// default answer.
class HeadlessLogonPrompt : public LogonPrompt {
 public:
  BoxAnswer logon(LogonBox& box) override;
  BoxAnswer changePassword(ChangePasswordBox& box) override;
  BoxAnswer message(const MessageBox& box) override;
};

// The current prompt (never null).
std::shared_ptr<LogonPrompt> logonPrompt();
// Installs a prompt; null restores the headless one.
void setLogonPrompt(std::shared_ptr<LogonPrompt> prompt);

}  // namespace merl::ui
