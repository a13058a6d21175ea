#pragma once
// The host check that command S runs before the save: for a host member saved under its own
// name, the host must let the member be edited.

#include <optional>

#include "editor/editor_calls.h"

namespace merl::extension {

// The refusal's result (-6), once the user has been told why; nothing when the save may run: the
// document is no host member, a name follows the command's first word, or the check's answer
// is 0 (the member may be edited), or one without a message insert (the member may be
// created).
std::optional<int> hostCheckOfSave(EditorHandle editor, const char* text);

}  // namespace merl::extension
