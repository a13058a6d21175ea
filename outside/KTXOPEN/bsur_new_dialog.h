#pragma once
// The new-document dialog: the document's file name (when it has one), its source type and one
// check box, answered OK or Cancel. The caller sets the file name and the check box, may disable
// the box, shows the dialog modally and reads the source type and the box back.
//
// With a name the box says whether the text carries sequence numbers; without one (a document
// that is not named yet) it says that the document is plain workstation text, without them.
//
// Threads: see ModalDialog.

#include <cstddef>
#include <string>

#include "outside/KTXOPEN/modal_dialog.h"

namespace merl::ktxopen {

class KTXOPEN_API BsurNewDialog : public ModalDialog {
 public:
  // The dialog's resource id and the ids of its controls (OK and Cancel: ModalDialog's).
  static constexpr unsigned long kResourceId = 0x5300;
  static constexpr ui::ControlId kFileLabel = 0x5301;
  static constexpr ui::ControlId kFileName = 0x5302;
  static constexpr ui::ControlId kSourceTypeLabel = 0x5303;
  static constexpr ui::ControlId kSourceType = 0x5304;  // entry field, at most 10 characters
  static constexpr ui::ControlId kCheckBox = 0x5305;
  static constexpr std::size_t kSourceTypeLimit = 10;

  // Over the window `owner` (0: the desktop) with `sourceType` in its field; `named` nonzero: the
  // document has a file name, which setFileName gives. `parms` is taken and not used. Throws
  // std::bad_alloc when the dialog cannot be made.
  BsurNewDialog(ui::Handle owner, const DialogParms& parms, std::string sourceType, int named);
  ~BsurNewDialog() override;

  void setFileName(const std::string& name);
  void setChecked(bool checked);
  void enableCheckBox(bool enabled);

  // The answers: the source type field's text (upper case, blanks around it removed) and the
  // check box; as set until an OK.
  const std::string& sourceType() const { return sourceType_; }
  bool isChecked() const { return checked_; }

 protected:
  void takeAnswers(const ui::FrameWindow& window, int windowResult) override;

 private:
  std::string sourceType_;
  bool checked_ = false;
};

}  // namespace merl::ktxopen
