// The extension's process-wide state.

#include "editor/extension_state.h"

#include "outside/KTXOPEN/i_file600_dialog.h"
#include "platform/ui/help_window.h"

namespace merl::extension {

namespace {

std::unique_ptr<ExtensionState>& stateSlot() {
  // Lives until the process ends, as the editor does. The library is seldom really unloaded
  // (the loader keeps a library with unique symbols), so its statics would be destroyed at the
  // process's end, after the window back end's that were made later: the help windows would
  // then outlive the thread they live on.
  static auto* state = new std::unique_ptr<ExtensionState>(std::make_unique<ExtensionState>());
  return *state;
}

}  // namespace

ExtensionState::ExtensionState() = default;
ExtensionState::~ExtensionState() = default;

ExtensionState& extensionState() { return *stateSlot(); }

void resetExtensionState() { stateSlot() = std::make_unique<ExtensionState>(); }

PendingTransferGuard::PendingTransferGuard(ExtensionState& state) : state_(state) {
  if (state_.pendingTransfer) return;
  state_.pendingTransfer = std::make_unique<DocumentInfo>();
  owns_ = true;
}

PendingTransferGuard::~PendingTransferGuard() {
  if (owns_) state_.pendingTransfer.reset();
}

}  // namespace merl::extension
