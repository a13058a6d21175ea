#pragma once
// The extension's save: command S once its host check lets it, and the save that the dialog and
// the document-type change run with the text "S".

#include <cstdint>
#include <string>

#include "editor/editor_calls.h"

namespace merl::extension {

struct DocumentInfo;

// Saves the current document. `text` is the command letter's word, then options (SETNAME, SN:
// accepted, not used) and at most one new local file name.
//
// Without a name: the editor writes the local copy (resequenced first when the editor's
// GLOBAL.RESEQOPT_AUTO is "1"), a host member then goes back to the host through the upload
// callback H, and the local copy's settings follow: the auto-save file goes, a relative local
// path becomes its full path (auto-save entry and editor name with it), source type,
// description and origin attributes are recorded, and the completion message is shown.
// With a name: the editor writes the text to that local file, which gets the origin attributes;
// nothing else changes. -6, with nothing saved, for a name of a host member or part.
//
// 0 for a document without record; the editor's nonzero result of the save or the upload,
// shown on the message line, with the settings and the auto-save file left as they were.
int saveDocument(EditorHandle editor, const char* text);

// Stores a local file's sequence-number format (".SEQNUM" "600" when `seqNum`) and record length
// (".LRECL", when from 1 to 2499) as its attributes, and removes each that it does not have;
// with an `origin` that came from a host member, also that member (".WHEREFROM") and its stamp.
// Failures are not reported: the attributes only spare later loads a question.
void writeLocalAttributes(const std::string& file, bool seqNum, std::int32_t recordLength,
                          const DocumentInfo* origin);

}  // namespace merl::extension
