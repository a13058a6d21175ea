#pragma once
// Small services several commands share: a project-manager part's host member, a new temporary
// file, a check of a local file name, a file's date for the service information, the reload of a
// local document (command U), one editor setting stored, and a document's display name.

#include <cstdint>
#include <string>
#include <string_view>

#include "editor/editor_calls.h"
#include "platform/base/i_exception.h"

namespace merl {
class NamedProfile;
}

namespace merl::extension {

struct DocumentInfo;

// The size of the part information that getPjmPart fills.
inline constexpr std::size_t kPartInfoSize = 133;

// Resolves the part to the host member that holds it ("LIB/FILE(MBR)" into `member`, at least 34
// bytes) and fills `partInfo` (kPartInfoSize bytes). `readOnly` is in-out: the caller's browse
// value; set to 1 when the part is checked out elsewhere (657), and the part is then only
// resolved, not checked out. The part services' codes unchanged.
std::uint16_t getPjmPart(const std::string& system, const std::string& part, char* member,
                         char* partInfo, int* readOnly);

// Creates a new, empty file Q<seven digits>.<extension> (an extension that is empty or longer
// than 3 becomes TMP) in `directory`, or in the temporary directory when it is null, and returns
// its full name. Throws IException "tmpFilename: no more files", "tmpFilename: open failed" or
// "tmpFilename: unknown error".
std::string tmpFilename(const char* extension, const char* directory = nullptr);

// 0 for "\"\"" or a name that does not exist yet (a probe file is made and removed); 1 for an
// existing file that opens for writing (`write` nonzero) or reading; -1 for an empty or too long
// name, one with '*' or '?' (unless `literal`: then they are ordinary characters), or one that
// does not open.
int checkLocalFileName(const std::string& name, int write, bool literal = false);

// " = MM/DD/YYYY HH:MM:SS <size>" of the file's last write in local time, or "Not found".
std::string fileDateText(const std::string& path);

// Command U: "LXKDIT LOAD" with the text after the letter's word, for a current document whose
// record is not a host member; else 0 and nothing issued.
int reloadLocalDocument(EditorHandle editor, const char* text);

// Stores the editor parameter under its name in the application MERLEDIT of `store` when it has
// a value; removes the key otherwise.
void saveEditorSetting(EditorHandle editor, NamedProfile& store, const std::string& name);

// The document's name as documentName gives it; a local path with a blank in double quotes when
// `quote` is set.
std::string documentDisplayName(const DocumentInfo& info, bool quote);

}  // namespace merl::extension
