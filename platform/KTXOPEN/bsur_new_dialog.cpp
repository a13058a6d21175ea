// The new-document dialog.

#include "platform/KTXOPEN/bsur_new_dialog.h"

#include <array>

#include "platform/base/ascii_case.h"
#include "platform/ui/back_end.h"
#include "platform/ui/dialog_template.h"

namespace merl::ktxopen {

namespace {

using D = BsurNewDialog;
using K = ui::ControlKind;

constexpr char kTitle[] = "New Document";
constexpr char kSequenceNumbers[] = "Sequence numbers in columns 1 to 12";
constexpr char kPlainText[] = "Workstation text without sequence numbers";

// The rows of a named document; one without a name has no file row.
constexpr std::array<ui::DialogItem, 6> kItems = {{
    {K::kStaticText, D::kSourceTypeLabel, "Source type:", {1, 0}},
    {K::kEntryField, D::kSourceType, nullptr, {1, 1}, 0, ui::Align::kStart, false, false,
     D::kSourceTypeLimit},
    {K::kCheckBox, D::kCheckBox, nullptr, {2, 0, 2}},
    {K::kButtonRow, D::kButtons, nullptr, {3, 0, 2}, 0, ui::Align::kEnd},
    {K::kPushButton, D::kOk, "OK", {}, D::kButtons, ui::Align::kStart, false, true},
    {K::kPushButton, D::kCancel, "Cancel", {}, D::kButtons},
}};
constexpr std::array<ui::DialogItem, 2> kFileItems = {{
    {K::kStaticText, D::kFileLabel, "File:", {0, 0}},
    {K::kStaticText, D::kFileName, nullptr, {0, 1}},
}};

class Buttons : public ui::WindowHandler {
 public:
  bool command(ui::FrameWindow& window, ui::ControlId id) override {
    if (id != D::kOk && id != D::kCancel) return false;
    window.dismiss(id == D::kOk ? static_cast<int>(ui::BoxAnswer::kOk)
                                : static_cast<int>(ui::BoxAnswer::kCancel));
    return true;
  }
};

std::string trimmedUpper(const std::string& text) {
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  return upperCased(text.substr(first, text.find_last_not_of(' ') - first + 1));
}

}  // namespace

BsurNewDialog::BsurNewDialog(ui::Window* owner, BsurDlgParms& parms, std::string sourceType,
                             int named)
    : owner_(owner), parms_(parms), sourceType_(std::move(sourceType)), named_(named != 0) {}

int BsurNewDialog::showModally() {
  struct Answer {
    int result = 0;
    std::string sourceType;
    bool checked = false;
  };
  const auto answer = ui::showModal([&] {
    ui::FrameWindow window(ui::WindowKind::kDialog, kTitle, owner_);
    window.setResourceId(kResourceId);
    if (named_) ui::addDialogItems(window, kFileItems, nullptr);
    ui::addDialogItems(window, kItems, nullptr);
    window.setText(kFileName, fileName_);
    window.setText(kSourceType, sourceType_);
    window.setText(kCheckBox, named_ ? kSequenceNumbers : kPlainText);
    window.setChecked(kCheckBox, checked_);
    window.setEnabled(kCheckBox, checkEnabled_);
    window.setFocus(kSourceType);
    Buttons buttons;
    window.addHandler(&buttons);
    Answer shown;
    shown.result = window.showModally() == static_cast<int>(ui::BoxAnswer::kOk) ? 1 : 0;
    shown.sourceType = window.control(kSourceType)->text;
    shown.checked = window.control(kCheckBox)->checked;
    window.removeHandler(&buttons);
    return shown;
  });
  result_ = answer ? answer->result : 0;
  if (result_ == 1) {
    sourceType_ = trimmedUpper(answer->sourceType);
    checked_ = answer->checked;
  }
  return result_;
}

}  // namespace merl::ktxopen
