#pragma once
// The properties dialog of a document: its source type, description, record length and whether
// it has sequence numbers, which the user may change, with its system and name shown.
//
// Threads: see ModalDialog.

#include <cstdint>
#include <string>

#include "outside/KTXOPEN/modal_dialog.h"

struct PropDlgParms {
  std::string sourceType;
  std::string description;
  std::string systemName;
  std::string name;
  std::uint16_t recordLength = 0;
  std::int32_t sequenceNumbers = 0;  // 1: the document has sequence numbers
};

class KTXOPEN_API IPropertiesDialog : public merl::ktxopen::ModalDialog {
 public:
  // Control ids (for the modal user).
  static constexpr merl::ui::ControlId kSourceType = 201;
  static constexpr merl::ui::ControlId kDescription = 202;
  static constexpr merl::ui::ControlId kSystemName = 203;
  static constexpr merl::ui::ControlId kName = 204;
  static constexpr merl::ui::ControlId kRecordLength = 205;
  static constexpr merl::ui::ControlId kSequenceNumbers = 206;
  static constexpr unsigned long kDialogId = 1200;

  // Over the window `owner` (0: the desktop), showing `properties`; `parms` is taken and not
  // used. Throws std::bad_alloc when the dialog cannot be made.
  IPropertiesDialog(merl::ui::Handle owner, const merl::ktxopen::DialogParms& parms,
                    const PropDlgParms& properties);
  ~IPropertiesDialog() override;

  // The properties as the user last confirmed them with OK (until then, as given). A record
  // length that is not a number from 0 to 65535 keeps the length given.
  const PropDlgParms& properties() const { return properties_; }

 protected:
  void takeAnswers(const merl::ui::FrameWindow& window, int windowResult) override;

 private:
  const std::uint16_t givenLength_;
  PropDlgParms properties_;
};
