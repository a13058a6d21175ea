#pragma once
// The file dialog: the user names a workstation file or a host member (typed, or picked from the
// files of a folder that match the file pattern) and, by the kind of dialog, how to open it, how
// to insert it, or under which description to save it.
//
//   kind (Settings)      its own controls                         buttons
//   open, open-browse    source type, sequence numbers, browse    OK, Open (with a handler), Cancel
//   get                  prefix columns                           OK, Cancel
//   save as              description                              OK, Cancel
//
// Every kind has the file name, the file pattern and the list of files. The open dialog has two
// modes: browse (the browse box checked) and edit; a kept dialog is switched between them. The
// answers (fileName(), sourceType(), ...) are those of the last ending.
//
// Threads: see ModalDialog.

#include <string>
#include <vector>

#include "outside/KTXOPEN/i_file600_dialog_handler.h"
#include "outside/KTXOPEN/modal_dialog.h"

class KTXOPEN_API IFile600Dialog : public merl::ktxopen::ModalDialog {
 public:
  // What the dialog is made for, with its initial file name and file pattern.
  class KTXOPEN_API Settings {
   public:
    enum class Kind { kOpen, kOpenBrowse, kGet, kSaveAs };
    // Each chooses the kind; `title` replaces the kind's own title when not empty; `flags` is
    // taken and not used.
    Settings& setOpenDialog(const std::string& title, unsigned long flags);
    Settings& setOpenBrowseDialog(const std::string& title, unsigned long flags);
    Settings& setGetDialog(const std::string& title, unsigned long flags);
    Settings& setSaveAsDialog(const std::string& title, unsigned long flags);
    // Leaves the settings as they are (callers of the save-as kind make this call).
    Settings& keepDefaults();
    Settings& setFileName(std::string name);
    // A pattern of '*' (any run of characters) and '?' (one); empty shows every file.
    Settings& setFilePattern(std::string pattern);

    Kind kind() const { return kind_; }
    const std::string& title() const { return title_; }
    const std::string& fileName() const { return fileName_; }
    const std::string& filePattern() const { return filePattern_; }

   private:
    Settings& choose(Kind kind, const std::string& title);
    Kind kind_ = Kind::kOpen;
    std::string title_;
    std::string fileName_;
    std::string filePattern_ = "*";
  };
  using Style = unsigned long;
  static Style defaultStyle();

  // Control ids (for the modal user).
  static constexpr merl::ui::ControlId kFileName = 101;
  static constexpr merl::ui::ControlId kFilePattern = 102;
  static constexpr merl::ui::ControlId kFiles = 103;
  static constexpr merl::ui::ControlId kSourceType = 104;
  static constexpr merl::ui::ControlId kSequenceNumbers = 105;
  static constexpr merl::ui::ControlId kBrowse = 106;
  static constexpr merl::ui::ControlId kPrefix = 107;
  static constexpr merl::ui::ControlId kDescription = 108;
  static constexpr merl::ui::ControlId kOpenButton = 109;
  // The window's resource id, one per kind.
  static constexpr unsigned long kOpenDialogId = 1100;
  static constexpr unsigned long kGetDialogId = 1101;
  static constexpr unsigned long kSaveAsDialogId = 1102;
  // Most files the list shows.
  static constexpr std::size_t kMostFiles = 2000;

  // Over the window `owner` (0: the desktop); the handler (may be null: no Open button) must
  // outlive the dialog. `style` and `parms` are taken and not used. Throws std::bad_alloc when
  // the dialog cannot be made.
  IFile600Dialog(merl::ui::Handle owner, IFile600DialogHandler* handler, const Settings& settings,
                 Style style, const merl::ktxopen::DialogParms& parms);
  IFile600Dialog(merl::ui::Handle owner, const Settings& settings, Style style,
                 const merl::ktxopen::DialogParms& parms);
  ~IFile600Dialog() override;

  // The open dialog's modes: browse checks the browse box, edit clears it; each sets the title.
  void setBrowseMode();
  void setEditMode();
  void setFileName(const std::string& name);
  void setDescription(const std::string& description);

  // The answers.
  const std::string& fileName() const { return fileName_; }
  bool prefixChoice() const { return prefix_; }
  const std::string& description() const { return description_; }
  const std::string& sourceType() const { return sourceType_; }
  bool sequenceNumbers() const { return sequenceNumbers_; }
  bool isBrowse() const { return browse_; }

  const Settings& settings() const { return settings_; }

 protected:
  bool command(merl::ui::FrameWindow& window, merl::ui::ControlId id) override;
  void controlChanged(merl::ui::FrameWindow& window, merl::ui::ControlId id) override;
  void selectionChanged(merl::ui::FrameWindow& window, merl::ui::ControlId id) override;
  bool itemEntered(merl::ui::FrameWindow& window, merl::ui::ControlId id) override;
  void takeAnswers(const merl::ui::FrameWindow& window, int windowResult) override;
  bool showAgain(int windowResult) override;

 private:
  void build(merl::ui::FrameWindow& window, const std::vector<std::string>& sourceTypes);
  void setMode(bool browse);
  // Lists the folder's entries that match the pattern: folders first (ending in '/'), then
  // files, each sorted.
  void listFolder(merl::ui::FrameWindow& window);

  IFile600DialogHandler* handler_;
  Settings settings_;
  std::string folder_;  // the folder the list shows
  std::string fileName_;
  std::string description_;
  std::string sourceType_;
  bool prefix_ = false;
  bool sequenceNumbers_ = false;
  bool browse_ = false;
};
