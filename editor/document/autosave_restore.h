#pragma once
// A document's auto-save file: the text an earlier run left behind replaces the freshly loaded
// one, and the document's auto-save name is registered for the next.

#include <functional>
#include <string>

#include "editor/editor_calls.h"

namespace merl {
class NamedProfile;
}

namespace merl::extension {

// When the auto-save entry of the working name names a file that exists, the current document's
// text is replaced by that file's (the host document's and a numbered file's with their prefix
// columns). The file and its "File settings" entry are deleted then, or when the file does not
// exist; a file that cannot be read is kept, with the document's text, and the message line says
// so. True when the text was replaced. Failures of the settings store are ignored.
bool restoreAutoSave(EditorHandle editor, NamedProfile& settings, const std::string& workingName,
                     bool host);

// Replaces the current document's whole text by what `get` puts after its last line, checking
// and parsing suspended meanwhile: the old text goes only when `get` answers 0, and stays
// otherwise. `get`'s answer.
int replaceWholeText(EditorHandle editor, const std::function<int()>& get);

// Stores the editor's AUTONAME of the current document under the working name's auto-save
// entry; removes the entry when the editor has none.
void registerAutoSave(EditorHandle editor, NamedProfile& settings, const std::string& workingName);

}  // namespace merl::extension
