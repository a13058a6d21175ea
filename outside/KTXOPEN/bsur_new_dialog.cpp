// The new-document dialog's window and the answers read back from it.

#include "outside/KTXOPEN/bsur_new_dialog.h"

#include <array>

#include "platform/text/ascii_case.h"

namespace merl::ktxopen {

namespace {

using D = BsurNewDialog;
using K = ui::ControlKind;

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

std::string trimmedUpper(const std::string& text) {
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  return upperCased(text.substr(first, text.find_last_not_of(' ') - first + 1));
}

}  // namespace

BsurNewDialog::BsurNewDialog(ui::Handle owner, const DialogParms&, std::string sourceType,
                             int named)
    : ModalDialog(owner, "New Document", kResourceId), sourceType_(std::move(sourceType)) {
  onWindow([&](ui::FrameWindow& window) {
    if (named != 0) ui::addDialogItems(window, kFileItems, nullptr);
    ui::addDialogItems(window, kItems, nullptr);
    window.setText(kSourceType, sourceType_);
    window.setText(kCheckBox, named != 0 ? kSequenceNumbers : kPlainText);
    window.setFocus(kSourceType);
  });
}

BsurNewDialog::~BsurNewDialog() = default;

void BsurNewDialog::setFileName(const std::string& name) {
  onWindow([&](ui::FrameWindow& window) { window.setText(kFileName, name); });
}

void BsurNewDialog::setChecked(bool checked) {
  checked_ = checked;
  onWindow([&](ui::FrameWindow& window) { window.setChecked(kCheckBox, checked); });
}

void BsurNewDialog::enableCheckBox(bool enabled) {
  onWindow([&](ui::FrameWindow& window) { window.setEnabled(kCheckBox, enabled); });
}

void BsurNewDialog::takeAnswers(const ui::FrameWindow& window, int windowResult) {
  if (windowResult != static_cast<int>(kOk)) return;
  sourceType_ = trimmedUpper(controlText(window, kSourceType));
  checked_ = controlChecked(window, kCheckBox);
}

}  // namespace merl::ktxopen
