// The extension's process-wide state.

#include "editor/extension_state.h"

#include "platform/ui/help_window.h"

namespace merl::extension {

namespace {

std::unique_ptr<ExtensionState>& stateSlot() {
  // Destroyed when the library is unloaded: the help windows go with it.
  static std::unique_ptr<ExtensionState> state = std::make_unique<ExtensionState>();
  return state;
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
