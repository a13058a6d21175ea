#pragma once
// One call of the extension: the first-call set-up while ExtensionState::firstCall is set, then
// the command that the text's first character selects (letter_table.h).

#include <cstdint>

#include "editor/editor_calls.h"

namespace merl::extension {

struct ExtensionState;

// The command's result; 0 for reasons 1 and 3 and for a text that selects no command. What
// the set-up or a command throws passes on to the caller.
int extensionCall(EditorHandle editor, std::uint16_t reason, const char* text,
                  ExtensionState& state);

}  // namespace merl::extension
