// The window prompt's two dialogs, built from their templates, and its message boxes.

#include <array>

#include "platform/ui/back_end.h"
#include "platform/ui/dialog_template.h"
#include "platform/ui/logon_prompt.h"
#include "platform/ui/frame_window.h"

namespace merl::ui {

namespace {

using P = WindowLogonPrompt;
using K = ControlKind;

constexpr ControlId kLogonButtons = 0x1612;
constexpr std::array<DialogItem, 9> kLogonTemplate = {{
    {K::kStaticText, 0x1602, "Remote location:", {0, 0}},
    {K::kStaticText, P::kLocation, nullptr, {0, 1}},
    {K::kStaticText, 0x1604, "User ID:", {1, 0}},
    {K::kEntryField, P::kUserId, nullptr, {1, 1}},
    {K::kStaticText, 0x1610, "Password:", {2, 0}},
    {K::kEntryField, P::kPassword, nullptr, {2, 1}, 0, Align::kStart, true},
    {K::kButtonRow, kLogonButtons, nullptr, {3, 0, 2}, 0, Align::kEnd},
    {K::kPushButton, P::kLogonOk, "OK", {}, kLogonButtons, Align::kStart, false, true},
    {K::kPushButton, P::kLogonCancel, "Cancel", {}, kLogonButtons},
}};

constexpr ControlId kChangeButtons = 5695;
constexpr std::array<DialogItem, 12> kChangeTemplate = {{
    {K::kStaticText, 5681, "System:", {0, 0}},
    {K::kStaticText, P::kSystemName, nullptr, {0, 1}},
    {K::kStaticText, 5683, "User ID:", {1, 0}},
    {K::kStaticText, P::kShownUserId, nullptr, {1, 1}},
    {K::kStaticText, 5685, "New password:", {2, 0}},
    {K::kEntryField, P::kNewPassword, nullptr, {2, 1}, 0, Align::kStart, true, false,
     P::kNewPasswordLimit},
    {K::kStaticText, 5687, "New password again:", {3, 0}},
    {K::kEntryField, P::kNewPasswordAgain, nullptr, {3, 1}, 0, Align::kStart, true, false,
     P::kNewPasswordLimit},
    {K::kCheckBox, P::kSavePassword, "Save the new password", {4, 1}},
    {K::kButtonRow, kChangeButtons, nullptr, {5, 0, 2}, 0, Align::kEnd},
    {K::kPushButton, P::kChangeOk, "OK", {}, kChangeButtons, Align::kStart, false, true},
    {K::kPushButton, P::kChangeCancel, "Cancel", {}, kChangeButtons},
}};

const std::string& fieldText(const FrameWindow& window, ControlId id) { return window.control(id)->text; }

// A dialog built from a template with the texts of its resource library.
struct TemplateDialog {
  TemplateDialog(unsigned long templateId, const char* title, std::span<const DialogItem> items,
                 const std::string& resources)
      : library(resources.empty() ? nullptr : std::make_unique<ResourceLibrary>(resources)),
        window(WindowKind::kDialog, templateText(library.get(), templateId, title)) {
    window.setResourceId(templateId);
    addDialogItems(window, items, library.get());
  }
  std::unique_ptr<ResourceLibrary> library;
  FrameWindow window;
};

class LogonHandler : public WindowHandler {
 public:
  explicit LogonHandler(LogonBox& box) : box_(box) {}

  bool command(FrameWindow& window, ControlId id) override {
    if (id == P::kLogonOk) {
      box_.userId = fieldText(window, P::kUserId);
      box_.password = fieldText(window, P::kPassword);
      window.dismiss(static_cast<int>(BoxAnswer::kOk));
      return true;
    }
    if (id == P::kLogonCancel) {
      window.dismiss(static_cast<int>(BoxAnswer::kCancel));
      return true;
    }
    return false;
  }
  // Closing the window is the Cancel button.
  bool closeRequested(FrameWindow& window) override { return command(window, P::kLogonCancel); }

 private:
  LogonBox& box_;
};

class ChangePasswordHandler : public WindowHandler {
 public:
  explicit ChangePasswordHandler(ChangePasswordBox& box) : box_(box) {}

  void controlChanged(FrameWindow& window, ControlId id) override {
    if (id != P::kNewPassword && id != P::kNewPasswordAgain) return;
    window.setEnabled(P::kChangeOk, !fieldText(window, P::kNewPassword).empty() &&
                                        !fieldText(window, P::kNewPasswordAgain).empty());
  }

  bool command(FrameWindow& window, ControlId id) override {
    if (id == P::kChangeOk) {
      const std::string& first = fieldText(window, P::kNewPassword);
      const std::string& second = fieldText(window, P::kNewPasswordAgain);
      if (first != second) {
        MessageBox mismatch = box_.mismatch;
        mismatch.owner = &window;
        showMessageBox(mismatch);  // the dialog stays open
        return true;
      }
      box_.newPassword = first;
      box_.again = second;
      box_.savePassword = window.control(P::kSavePassword)->checked;
      window.dismiss(P::kChangeOk);
      return true;
    }
    if (id == P::kChangeCancel) {
      window.dismiss(P::kChangeCancel);
      return true;
    }
    return false;
  }
  bool closeRequested(FrameWindow& window) override { return command(window, P::kChangeCancel); }

 private:
  ChangePasswordBox& box_;
};

}  // namespace

BoxAnswer WindowLogonPrompt::logon(LogonBox& box) {
  return showModal([&] {
           TemplateDialog dialog(kLogonDialog, "Logon", kLogonTemplate, box.resources);
           FrameWindow& window = dialog.window;
           window.setText(kLocation, box.location);
           window.setText(kUserId, box.userId);
           window.setText(kPassword, box.password);
           window.setFocus(box.focusOnUserId ? kUserId : kPassword);
           LogonHandler handler(box);
           window.addHandler(&handler);
           return window.showModally() == static_cast<int>(BoxAnswer::kOk) ? BoxAnswer::kOk
                                                                           : BoxAnswer::kCancel;
         })
      .value_or(BoxAnswer::kCancel);
}

BoxAnswer WindowLogonPrompt::changePassword(ChangePasswordBox& box) {
  return showModal([&] {
           TemplateDialog dialog(kChangePasswordDialog, "Change Password", kChangeTemplate,
                                 box.resources);
           FrameWindow& window = dialog.window;
           window.setText(kSystemName, box.systemName);
           window.setText(kShownUserId, box.userId);
           window.setText(kNewPassword, box.newPassword);
           window.setText(kNewPasswordAgain, box.again);
           window.setChecked(kSavePassword, box.savePassword);
           window.setEnabled(kChangeOk, !box.newPassword.empty() && !box.again.empty());
           window.setFocus(kNewPassword);
           ChangePasswordHandler handler(box);
           window.addHandler(&handler);
           return window.showModally() == static_cast<int>(kChangeOk) ? BoxAnswer::kOk
                                                                      : BoxAnswer::kCancel;
         })
      .value_or(BoxAnswer::kCancel);
}

BoxAnswer WindowLogonPrompt::message(const MessageBox& box) { return showMessageBox(box); }

}  // namespace merl::ui
