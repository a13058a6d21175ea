#pragma once
// A document's auto-save file: the text an earlier run left behind replaces the freshly loaded
// one, and the document's auto-save name is registered for the next.

#include <string>

#include "editor/editor_calls.h"

namespace merl {
class NamedProfile;
}

namespace merl::extension {

// When the auto-save entry of the working name names a file that exists, the current document's
// text is replaced by that file's (the host document's and a numbered file's with their prefix
// columns); the file and its "File settings" entry are deleted either way. True when the text was
// replaced. Failures are ignored.
bool restoreAutoSave(EditorHandle editor, NamedProfile& settings, const std::string& workingName,
                     bool host);

// Stores the editor's AUTONAME of the current document under the working name's auto-save
// entry; removes the entry when the editor has none.
void registerAutoSave(EditorHandle editor, NamedProfile& settings, const std::string& workingName);

}  // namespace merl::extension
