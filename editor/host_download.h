#pragma once
// The load's fetch of a host document that is not open yet: a project-manager part is checked
// out to its member, the member's record length is checked against what the editor can hold, and
// its text is downloaded into a new local copy through the editor's synchronous submission, whose
// callback V runs the transfer.

#include <optional>

#include "editor/editor_calls.h"
#include "editor/load_values.h"

namespace merl::extension {

struct ExtensionState;

// Fills values.member (a part's member; else the working name), `partSourceType`, `browse` (a
// part checked out elsewhere), `recordLength`, `localPath` and `transferStamp`. Nothing when the
// load goes on to the opening; else its result, -6, after a message, with no copy left behind.
std::optional<int> fetchHostDocument(EditorHandle editor, LoadValues& values,
                                     ExtensionState& state);

// Undoes a download that no document took over: the member is unlocked unless it was fetched for
// browsing, and the local copy is deleted together with its "File settings" entry.
void releaseDownloadedCopy(const LoadValues& values);

}  // namespace merl::extension
