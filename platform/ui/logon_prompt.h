#pragma once
// The logon prompt: the modal dialog that asks for a user id and password for a remote location,
// the dialog that asks for a new password when the host reports the old one expired, and the
// message boxes shown with them.
//
// The library asks the current prompt (logonPrompt()). By default that is the window prompt,
// which shows the dialogs and boxes as windows of the back end in use (back_end.h): real windows
// on a display; without one the dialogs are cancelled (there is nobody to answer them) and each
// box is printed to standard error with its default answer. A test installs a prompt of its own
// with setLogonPrompt. Prompts are called from any thread; an implementation serialises itself.

#include <memory>
#include <string>

#include "platform/ui/message_box.h"
#include "platform/ui/ui_api.h"

namespace merl::ui {

struct LogonBox {
  std::string location;       // shown in the dialog
  std::string userId;         // filled in; on kOk what was entered
  std::string password;       // filled in; on kOk what was entered
  std::string text;           // kept with the dialog, not shown
  bool focusOnUserId = true;  // input focus in the user-id field, else in the password field
  std::string resources;      // the resource library the dialog's own texts come from
};

// The change-password dialog: the system and user id shown, two entry fields of at most 10
// characters for the new password (OK is enabled only while both hold text), and a check box
// "save the password". OK with two entries that differ shows `mismatch` over the dialog, which
// stays open.
struct ChangePasswordBox {
  std::string systemName;     // shown
  std::string userId;         // shown
  std::string newPassword;    // filled in; on kOk the first entry field
  std::string again;          // filled in; on kOk the second entry field, the same text
  bool savePassword = false;  // the check box: selected at start when set; on kOk its state
  std::string resources;      // the resource library the dialog's own texts come from
  MessageBox mismatch;        // shown when the two entries differ
};

class MERL_UI_API LogonPrompt {
 public:
  virtual ~LogonPrompt();
  // Shows the modal logon dialog. kOk: box.userId and box.password hold the entered values;
  // kCancel: the user cancelled or closed it, and the box is unchanged.
  virtual BoxAnswer logon(LogonBox& box) = 0;
  // Shows the modal change-password dialog with the box's values in its fields. kOk: the box
  // holds what was entered; kCancel: the user cancelled or closed it, and the box is unchanged.
  virtual BoxAnswer changePassword(ChangePasswordBox& box) = 0;
  // Shows a modal message box and returns the button pressed.
  virtual BoxAnswer message(const MessageBox& box) = 0;
};

// The dialogs and boxes as windows of the back end in use.
class MERL_UI_API WindowLogonPrompt : public LogonPrompt {
 public:
  // The dialog templates' ids, and the ids of their controls.
  static constexpr unsigned long kLogonDialog = 0x1000;
  static constexpr unsigned long kLocation = 0x1603;
  static constexpr unsigned long kUserId = 0x1605;
  static constexpr unsigned long kPassword = 0x1611;
  static constexpr unsigned long kLogonOk = 1;
  static constexpr unsigned long kLogonCancel = 2;
  static constexpr unsigned long kChangePasswordDialog = 5680;
  static constexpr unsigned long kSystemName = 5682;
  static constexpr unsigned long kShownUserId = 5684;
  static constexpr unsigned long kNewPassword = 5686;
  static constexpr unsigned long kNewPasswordAgain = 5688;
  static constexpr unsigned long kChangeOk = 5696;
  static constexpr unsigned long kChangeCancel = 5697;
  static constexpr unsigned long kSavePassword = 5699;
  static constexpr std::size_t kNewPasswordLimit = 10;

  BoxAnswer logon(LogonBox& box) override;
  BoxAnswer changePassword(ChangePasswordBox& box) override;
  BoxAnswer message(const MessageBox& box) override;
};

// The current prompt (never null).
MERL_UI_API std::shared_ptr<LogonPrompt> logonPrompt();
// Installs a prompt; null restores the window prompt.
MERL_UI_API void setLogonPrompt(std::shared_ptr<LogonPrompt> prompt);

}  // namespace merl::ui
