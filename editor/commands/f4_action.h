#pragma once
// The F4 key (command 1): runs the command written on the editor's current line in the command
// shell of the current system.

#include "editor/editor_calls.h"

namespace merl::extension {

struct ExtensionState;

// The command is the line's text from its first to its last character in the command font
// ("C"; a "!" marks the command's start and counts as "C"); it goes to the host's prompter ("?"
// in front) unless the current system is LOCAL or it begins with "?". A line with "!" keeps only
// what stands before the command. Nothing in the command-shell document itself. 0.
int f4Action(EditorHandle editor, const ExtensionState& state);

}  // namespace merl::extension
