#pragma once
// The command-shell log document (command D): finds or creates the editor document of the
// command shell, makes a system current in it, and runs a command there or fills it from a log
// file, which is deleted after reading.

#include <cstdint>
#include <string>

#include "editor/editor_calls.h"

namespace merl::extension {

struct ExtensionState;

// `text`: "D" and up to three words: the system, a command text (run with two words, appended to
// the prompt line with three) and a log file. The editor's result of the last command that
// counts.
int shellLogDocument(EditorHandle editor, const char* text, ExtensionState& state);

// Shows the request library's message of a host code with its insert over the desktop; when the
// user answers Yes (details wanted), opens the command-shell log ("D").
void showHostMessage(EditorHandle editor, const std::string& insert, std::uint16_t rc,
                     ExtensionState& state);

}  // namespace merl::extension
