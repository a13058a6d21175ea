#pragma once
// A document's kept texts at its open: what an earlier run left behind (autosave_entry.h)
// replaces the freshly loaded text, or is named, and the document's own auto-save file is
// registered for the next run.

#include <functional>
#include <string>

#include "editor/editor_calls.h"
#include "request/ktxcreq.h"

namespace merl {
class NamedProfile;
}

namespace merl::extension {

// The document being opened, as its kept texts are weighed against it.
struct OpenedDocument {
  const std::string& name;       // the working name: the document name of a host document
  const std::string& localPath;  // the document's own local file
  bool host = false;
  MemberStamp stamp{};        // a host document's stamp as just fetched; all zero when none came
  bool memberExists = false;  // a host document's member exists: its text was fetched
};

// Goes through the document's kept texts, in the order they were kept:
// - the auto-save file of a document open in an editor that runs (this one or another: a process
//   of the text's editor id and start runs) stays, and nothing is said;
// - a text whose editor id a process has, whose start cannot be compared with the text's (it
//   cannot be read, or the entry holds none), stays with its entry: the message line names its
//   file, if there is one;
// - a file that is gone, or that is the document's own local file (a kept copy that went, whose
//   name the new copy took), leaves the entry, and nothing is said;
// - a text of a host member that changed on the host since it was kept (the member did not
//   exist then and exists now, or the text's stamp is known, and the member's now is another,
//   or none) replaces nothing: file and entry stay, and the message line names the member and
//   the file;
// - the first other text replaces the document's (a host document's and a numbered file's with
//   their prefix columns); its file and its "File settings" go, and it leaves the entry. A file
//   that cannot be read stays, with its entry and the document's text, and the message line
//   says so;
// - every text after the one restored stays, with its entry, and the message line names it.
// True when a text was restored. Failures of the settings store end the walk and are not
// reported.
bool restoreAutoSave(EditorHandle editor, NamedProfile& settings, const OpenedDocument& document);

// Replaces the current document's whole text by what `get` puts after its last line, checking
// and parsing suspended meanwhile: the old text goes only when `get` answers 0, and stays
// otherwise. `get`'s answer.
int replaceWholeText(EditorHandle editor, const std::function<int()>& get);

// Keeps the editor's AUTONAME of the current document in the working name's auto-save entry,
// with the stamp of the host member the document's text is based on (all zero for a local
// document), whether that member does not exist yet (`newMember`), and this editor's process id
// and start, beside the texts kept there already. Nothing when the editor has no AUTONAME.
void registerAutoSave(EditorHandle editor, NamedProfile& settings, const std::string& workingName,
                      const MemberStamp& base, bool newMember);

}  // namespace merl::extension
