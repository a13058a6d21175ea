#pragma once
// The dialog that asks for a new password after the host reported the old one expired: the
// system name and user id shown, the new password entered twice (at most 10 characters each),
// and a check box that asks for the new password to be saved in the logon file.
//
// The dialog stays up until the two entries agree (text 5700 is shown over it when they differ)
// or the user cancels. It is shown through the current logon prompt (platform/ui/logon_prompt.h)
// with the texts of GWQCLOG9.

#include <string>

class ChangePasswordDialog {
 public:
  // The results of showModally().
  static constexpr int kOk = 5696;
  static constexpr int kCancel = 5697;
  static constexpr std::size_t kMaxPasswordLength = 10;

  // Keeps references to the caller's new-password string and save flag, which must outlive the
  // dialog. The check box starts selected when savePassword is non-zero.
  ChangePasswordDialog(const std::string& systemName, const std::string& userId,
                       std::string& newPassword, int& savePassword);

  // kOk: the new password is in the caller's string and the check box state in its save flag;
  // kCancel: the user cancelled.
  int showModally();

 private:
  const std::string& systemName_;
  const std::string& userId_;
  std::string& newPassword_;
  int& savePassword_;
};
