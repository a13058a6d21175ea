#pragma once
// The server dialog: lists the workstation, the active host servers whose host job is connected
// to the daemon and the configured servers; the user picks or types a server, sets the two
// options of its definition, saves or deletes the definition, and stops an active host server.
// Opened by SMSDLGprompt (registry/ktxccdlg.h).
//
// Threads: the dialog lives on the GUI thread of the back end in use (platform/ui/gui_thread.h);
// every operation runs there. Stopping a server blocks that thread for a quarter of a second.

#include <memory>
#include <string>

#include "platform/resource/resource_library.h"
#include "platform/ui/frame_window.h"
#include "platform/ui/help_window.h"

namespace merl::registry {

class ServerDialog;

// Passes the events of the dialog's controls and frame to the dialog.
class ServerDialogHandler : public ui::WindowHandler {
 public:
  explicit ServerDialogHandler(ServerDialog* dialog) : dialog_(dialog) {}
  // The entry text of the server box changed, or a check box was clicked.
  void controlChanged(ui::FrameWindow& frame, ui::ControlId id) override;
  // A line of the server box was selected.
  void selectionChanged(ui::FrameWindow& frame, ui::ControlId id) override;
  bool command(ui::FrameWindow& frame, ui::ControlId id) override;
  // Closing from the title bar or with Escape is the cancel command.
  bool closeRequested(ui::FrameWindow& frame) override;

 private:
  ServerDialog* dialog_;
};

class ServerDialog : public ui::FrameWindow {
 public:
  // Window ids.
  static constexpr ui::ControlId kFrameId = 199;
  static constexpr ui::ControlId kServerBox = 200;
  static constexpr ui::ControlId kCanvas = 201;  // the frame's grid
  static constexpr ui::ControlId kKeepActive = 202;
  static constexpr ui::ControlId kZrHost = 203;
  static constexpr ui::ControlId kDelete = 204;
  static constexpr ui::ControlId kStop = 205;
  static constexpr ui::ControlId kSaveAndClose = 206;
  static constexpr ui::ControlId kSave = 207;
  static constexpr ui::ControlId kClose = 208;
  static constexpr ui::ControlId kHelp = 209;
  static constexpr ui::ControlId kCancel = 2;  // the system's cancel command
  // Texts of the resource library.
  static constexpr unsigned long kTitle = 300;
  static constexpr unsigned long kHelpTable = 900;
  static constexpr unsigned long kHelpTitle = 1000;
  static constexpr unsigned long kAskDelete = 2117;
  static constexpr unsigned long kAskSaveChange = 2118;
  static constexpr unsigned long kInvalidName = 2128;
  static constexpr unsigned long kReservedName = 2023;
  // The workstation's line, always the first.
  static constexpr char kLocalLine[] = "LOCAL       LOCAL";

  // Builds the dialog over `owner` (may be null), fills the list and sets the controls up;
  // hidden. GUI thread.
  explicit ServerDialog(ui::Window* owner);
  ~ServerDialog() override;

  // The actions (the events of the handler).
  int controlChanged(ui::ControlId id);
  int listSelected();
  int command(ui::ControlId id);
  // Saves the definition of `name` (upper-cased first) with the two options; warns and refuses
  // an invalid or reserved name. 1 saved, 0 refused.
  int smsSaveServerDef(const std::string& name, bool keepActive, bool zrHost);

  const std::string& pendingName() const { return pendingName_; }
  // The dialog's help window; null when its help could not be set up.
  const ui::HelpWindow* helpWindow() const { return helpWindow_.get(); }
  bool pendingChange() const { return pendingChange_; }
  bool nameListed() const { return nameListed_; }

 private:
  std::string text(unsigned long id) const;
  void fillList();
  // Selection of line `index` of the server box (the steps of a user's selection).
  void lineSelected(int index);
  // The selected line, or empty when none is.
  std::string selectedLine() const;
  // Sets the server box's entry text without hearing of it as a change.
  void setEntryText(const std::string& text);
  // Puts `line` in place of the server box's line `index`, which stays selected when it was,
  // with the entry text as it stands.
  void replaceLine(std::size_t index, const std::string& line);
  void setOptions(bool enabled, bool keepActive, bool zrHost);
  // Shows a warning box of the message; "%1" stands for `insert`. The answer.
  ui::BoxAnswer warn(unsigned long message, const std::string& insert, bool question);
  // Saves the selected server (206 and 207); true when the dialog may close.
  bool saveSelected();

  ResourceLibrary resources_;
  ServerDialogHandler handler_{this};
  std::unique_ptr<ui::HelpWindow> helpWindow_;  // shown by the help button
  std::string pendingName_;
  bool pendingChange_ = false;
  bool updating_ = false;
  bool nameListed_ = false;
  bool pendingKeepActive_ = false;
  bool pendingZrHost_ = false;
  bool entryDetached_ = false;  // the dialog sets the entry text: the change is not heard
};

// Stops the active server of a list line through its channel and, after a quarter of a second,
// removes its entry from the table: the one that still holds its name, in use or freed by the
// stop. Nothing when no entry holds the name any more (the daemon removed it). Always 1.
int smsStopSelectedServer(const std::string& line);

// Runs the dialog over `owner` on the GUI thread until the user closes it; 1 then. A failure of
// the window system is shown in a message box, and 0 returned. `path` is the settings path.
int smsRunPromptDialog(const std::string& path, ui::Window* owner, void* reserved);

}  // namespace merl::registry
