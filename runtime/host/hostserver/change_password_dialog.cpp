#include "runtime/host/hostserver/change_password_dialog.h"

#include "platform/ui/logon_prompt.h"
#include "runtime/datastream/hostserver/secure_wipe.h"
#include "runtime/host/hostserver/connection_texts.h"

namespace {

constexpr unsigned long kPasswordsDifferText = 5700;

}  // namespace

ChangePasswordDialog::ChangePasswordDialog(const std::string& systemName, const std::string& userId,
                                           std::string& newPassword, int& savePassword)
    : systemName_(systemName),
      userId_(userId),
      newPassword_(newPassword),
      savePassword_(savePassword) {}

int ChangePasswordDialog::showModally() {
  const auto prompt = merl::ui::logonPrompt();
  merl::ui::ChangePasswordBox box{
      systemName_,
      userId_,
      {},
      {},
      savePassword_ != 0,
      wvcc::kConnectionTextLibrary,
      wvcc::connectionBox(kPasswordsDifferText, wvcc::connectionText(kPasswordsDifferText),
                          merl::ui::MessageBox::Icon::kWarning)};
  int result = kCancel;
  // The dialog ends with OK only when both entries hold the same text.
  while (prompt->changePassword(box) == merl::ui::BoxAnswer::kOk) {
    // The entry fields take no more than this; OK is possible only while both hold text.
    if (box.newPassword.size() > kMaxPasswordLength) box.newPassword.resize(kMaxPasswordLength);
    if (box.again.size() > kMaxPasswordLength) box.again.resize(kMaxPasswordLength);
    if (box.newPassword.empty() || box.again.empty()) continue;
    newPassword_ = box.newPassword;
    savePassword_ = box.savePassword ? 1 : 0;
    result = kOk;
    break;
  }
  secureWipe(box.newPassword);
  secureWipe(box.again);
  return result;
}
