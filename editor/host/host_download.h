#pragma once
// The load's fetch of a host document that is not open yet: a project-manager part is checked
// out to its member, the member's record length is checked against what the editor can hold, and
// its text is downloaded into a new local copy through the editor's synchronous submission, whose
// callback V runs the transfer.

#include <cstdint>
#include <optional>
#include <string>

#include "editor/editor_calls.h"
#include "editor/load/load_values.h"

namespace merl::extension {

struct DocumentInfo;
struct ExtensionState;

// Fills the request of a download of `member` on `system` into a new, empty temporary file with
// the extension `extension`: `transferFlags` (the member locked when `forEditing`; its data alone,
// without the sequence-number prefix, unless `withPrefix`), `system`, `member` and `localPath`.
// Throws what tmpFilename throws.
void prepareDownload(DocumentInfo& request, const std::string& system, const std::string& member,
                     const char* extension, bool forEditing, bool withPrefix);

// Runs the request's transfer through the editor's submission `submit` ("SUBMIT NONE SYNCH" or
// "SUBMIT WRITE SYNCH") with the progress text of the download, the editor calling back V; the
// transfer's code, -1 when the callback never ran.
std::int32_t submitDownload(EditorHandle editor, const char* submit, DocumentInfo& request);

// Deletes a local copy together with its "File settings" entry; failures are ignored.
void removeLocalCopy(const std::string& path);

// Fills values.member (a part's member; else the working name), `partSourceType`, `browse` (a
// part checked out elsewhere), `recordLength`, `localPath` and `transferStamp`. Nothing when the
// load goes on to the opening; else its result, -6, after a message, with no copy left behind.
std::optional<int> fetchHostDocument(EditorHandle editor, LoadValues& values,
                                     ExtensionState& state);

// The member's record length as the host's file information gives it; 0 when it gives none.
// The request's code is not looked at: for a member yet to be created the host answers with
// its source file's information.
std::int32_t hostRecordLength(const std::string& system, const std::string& member);

// Undoes a download that no document took over: the member is unlocked unless it was fetched for
// browsing, and the local copy is deleted together with its "File settings" entry.
void releaseDownloadedCopy(const LoadValues& values);
// The same for a member held under `stamp` in the local copy `localPath`.
void releaseHostCopy(const std::string& system, const std::string& member, MemberStamp stamp,
                     bool browse, const std::string& localPath);

}  // namespace merl::extension
