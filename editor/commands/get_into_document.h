#pragma once
// Command I (and the Get dialog's end): inserts the text of a host member, of a project-manager
// part or of a local file into the current document at the cursor with the editor's get
// command. A host text is first downloaded into a temporary file through the editor's
// synchronous submission, whose callback V runs the transfer; that file is inserted and removed.

#include "editor/editor_calls.h"

namespace merl::extension {

// `text`: the letter's word, then the file word ("<sys>LIB/FILE(MBR)", "<sys/PJM>part",
// "<LOCAL>path" or a local path) and the options PREFIXFORMAT (PF) and LINEBREAK (LB). The get
// command's result; -2 without a file word (nothing shown); 1 after a refusal that was
// reported; the download's code when it failed.
int getIntoDocument(EditorHandle editor, const char* text);

}  // namespace merl::extension
