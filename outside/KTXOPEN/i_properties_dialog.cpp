// The properties dialog's window and the properties read back from it.

#include "outside/KTXOPEN/i_properties_dialog.h"

#include <array>
#include <charconv>

#include "outside/KTXOPEN/store_lists.h"

namespace {

using merl::ui::Align;
using merl::ui::DialogItem;
using merl::ui::FrameWindow;
using D = IPropertiesDialog;
using K = merl::ui::ControlKind;

// Five digits hold every length the record takes.
constexpr std::size_t kLengthDigits = 5;

constexpr std::array<DialogItem, 14> kItems = {{
    {K::kStaticText, 220, "System:", {0, 0}},
    {K::kStaticText, D::kSystemName, nullptr, {0, 1}},
    {K::kStaticText, 221, "Name:", {1, 0}},
    {K::kStaticText, D::kName, nullptr, {1, 1}},
    {K::kStaticText, 222, "Source type:", {2, 0}},
    {K::kComboBox, D::kSourceType, nullptr, {2, 1}},
    {K::kStaticText, 223, "Description:", {3, 0}},
    {K::kEntryField, D::kDescription, nullptr, {3, 1}},
    {K::kStaticText, 224, "Record length:", {4, 0}},
    {K::kEntryField,
     D::kRecordLength,
     nullptr,
     {4, 1},
     0,
     Align::kStart,
     false,
     false,
     kLengthDigits},
    {K::kCheckBox, D::kSequenceNumbers, "Sequence numbers and dates", {5, 1}},
    {K::kButtonRow, D::kButtons, nullptr, {6, 0, 2}, 0, Align::kEnd},
    {K::kPushButton, D::kOk, "OK", {}, D::kButtons, Align::kStart, false, true},
    {K::kPushButton, D::kCancel, "Cancel", {}, D::kButtons},
}};

}  // namespace

IPropertiesDialog::IPropertiesDialog(merl::ui::Handle owner, const merl::ktxopen::DialogParms&,
                                     const PropDlgParms& properties)
    : ModalDialog(owner, "Document Properties", kDialogId),
      givenLength_(properties.recordLength),
      properties_(properties) {
  const std::vector<std::string> sourceTypes = merl::ktxopen::sourceTypeList();
  onWindow([&](FrameWindow& window) {
    merl::ui::addDialogItems(window, kItems, nullptr);
    window.setItems(kSourceType, sourceTypes);
    window.setText(kSourceType, properties_.sourceType);
    window.setText(kDescription, properties_.description);
    window.setText(kSystemName, properties_.systemName);
    window.setText(kName, properties_.name);
    window.setText(kRecordLength, std::to_string(properties_.recordLength));
    window.setChecked(kSequenceNumbers, properties_.sequenceNumbers != 0);
    window.setFocus(kSourceType);
  });
}

IPropertiesDialog::~IPropertiesDialog() = default;

void IPropertiesDialog::takeAnswers(const FrameWindow& window, int windowResult) {
  if (windowResult != static_cast<int>(kOk)) return;
  using merl::ktxopen::controlText;
  properties_.sourceType = controlText(window, kSourceType);
  properties_.description = controlText(window, kDescription);
  properties_.sequenceNumbers = merl::ktxopen::controlChecked(window, kSequenceNumbers) ? 1 : 0;
  const std::string length = controlText(window, kRecordLength);
  std::uint16_t value = 0;
  const auto [end, error] = std::from_chars(length.data(), length.data() + length.size(), value);
  properties_.recordLength =
      error == std::errc() && end == length.data() + length.size() ? value : givenLength_;
}
