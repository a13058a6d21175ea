#pragma once
// The extension's process-wide state: one object for the editor process, used on the editor's
// thread only (the editor calls the extension one call at a time, nested calls included), so it
// takes no lock. Tests reset it between cases.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "editor/commands/open_dialog_handler.h"
#include "editor/document/document_info.h"
#include "editor/editor_calls.h"
#include "outside/KTXOPEN/modal_dialog.h"

class IFile600Dialog;

namespace merl::ui {
class HelpWindow;
}

namespace merl::extension {

// One help-window slot: its window (none until first used) and the help library names that
// the window serves, separated by one blank.
struct HelpSlot {
  std::unique_ptr<ui::HelpWindow> window;
  std::string names;
};
inline constexpr std::size_t kHelpSlots = 7;
// The second field of the dialogs' parameter records (the first is 0).
inline constexpr std::uint32_t kDialogParmsSecond = 6144;

struct ExtensionState {
  ExtensionState();
  ~ExtensionState();
  ExtensionState(const ExtensionState&) = delete;
  ExtensionState& operator=(const ExtensionState&) = delete;

  // Set until a selected command has completed: each call runs the first-call set-up while it
  // is set.
  bool firstCall = true;
  // The command shell's current system: "LOCAL" or a server alias (at most 31 characters);
  // emptied by the first-call set-up.
  std::string currentSystem;
  // The transfer request of the command now waiting in an editor submission; null between
  // commands. Held through PendingTransferGuard.
  std::unique_ptr<DocumentInfo> pendingTransfer;
  // The parameter records of the dialog library's dialogs, one for the file and properties
  // dialogs, one for the new-document, source-type and file-pattern dialogs; each is set again
  // before a dialog is made.
  ktxopen::DialogParms opnDlgParms{0, kDialogParmsSecond};
  ktxopen::DialogParms bsurDlgParms{0, kDialogParmsSecond};
  // The open dialog's handler, and the open dialog kept from one B or O command to the next
  // (null until the first, and after Q). The handler outlives the dialog that holds it.
  OpenDialogHandler openDialogHandler;
  std::unique_ptr<IFile600Dialog> openDialog;
  // Set only while the open or the get dialog is shown.
  bool dialogShowing = false;
  // The help windows, slots 1 to 7 at indexes 0 to 6; they live as long as the process.
  std::array<HelpSlot, kHelpSlots> helpSlots;
};

// The process's state, made at the first call; it lives until the process ends.
ExtensionState& extensionState();
// Puts a fresh state in place of the process's (tests).
void resetExtensionState();

// Holds the transfer request of one command in ExtensionState::pendingTransfer: made when none
// is pending, deleted and cleared again on every way out of the command.
class PendingTransferGuard {
 public:
  explicit PendingTransferGuard(ExtensionState& state);
  ~PendingTransferGuard();
  PendingTransferGuard(const PendingTransferGuard&) = delete;
  PendingTransferGuard& operator=(const PendingTransferGuard&) = delete;

  // The request this guard made; null when another was pending already (no transfer may start
  // then).
  DocumentInfo* request() const { return owns_ ? state_.pendingTransfer.get() : nullptr; }

 private:
  ExtensionState& state_;
  bool owns_ = false;
};

}  // namespace merl::extension
