#pragma once
// The new-document dialog: the document's file name (when it has one), its source type and one
// check box, answered OK or Cancel. The caller sets the file name and the check box, may disable
// the box, shows the dialog modally and reads the source type and the box back.
//
// With a name the box says whether the text carries sequence numbers; without one (a document
// that is not named yet) it says that the document is plain workstation text, without them.
//
// The object holds the dialog's settings; showModally() builds the window on the back end's GUI
// thread (headless: the modal user answers it; under Qt the user does), so the object may be
// made and used on any thread.

#include <cstdint>
#include <string>

#include "platform/KTXOPEN/bsur_dlg_parms.h"
#include "platform/ui/frame_window.h"

namespace merl::ktxopen {

class KTXOPEN_API BsurNewDialog {
 public:
  // The dialog's resource id and the ids of its controls.
  static constexpr unsigned long kResourceId = 0x5300;
  static constexpr ui::ControlId kFileLabel = 0x5301;
  static constexpr ui::ControlId kFileName = 0x5302;
  static constexpr ui::ControlId kSourceTypeLabel = 0x5303;
  static constexpr ui::ControlId kSourceType = 0x5304;  // entry field, at most 10 characters
  static constexpr ui::ControlId kCheckBox = 0x5305;
  static constexpr ui::ControlId kButtons = 0x5306;
  static constexpr ui::ControlId kOk = 0x5307;
  static constexpr ui::ControlId kCancel = 0x5308;
  static constexpr std::size_t kSourceTypeLimit = 10;

  // `owner` (may be null) must outlive the dialog; `named` nonzero: the document has a file
  // name, which setFileName gives.
  BsurNewDialog(ui::Window* owner, BsurDlgParms& parms, std::string sourceType, int named);

  void setFileName(std::string name) { fileName_ = std::move(name); }
  void setChecked(bool checked) { checked_ = checked; }
  void enableCheckBox(bool enabled) { checkEnabled_ = enabled; }

  // Shows the dialog modally: 1 when the user pressed OK (the answers are then taken over), 0
  // for Cancel or a dialog closed otherwise.
  int showModally();
  int result() const { return result_; }

  // The answers: the source type field's text (upper case, blanks around it removed) and the
  // check box; as set until an OK.
  const std::string& sourceType() const { return sourceType_; }
  bool isChecked() const { return checked_; }
  bool checkBoxEnabled() const { return checkEnabled_; }
  const std::string& fileName() const { return fileName_; }
  bool named() const { return named_; }
  const BsurDlgParms& parms() const { return parms_; }

 private:
  ui::Window* owner_;
  BsurDlgParms& parms_;
  std::string sourceType_;
  bool named_;
  std::string fileName_;
  bool checked_ = false;
  bool checkEnabled_ = true;
  int result_ = 0;
};

}  // namespace merl::ktxopen
