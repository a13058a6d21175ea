#pragma once
// The short commands that pass requests to the editor and keep the extension's standing state:
// the document description ("), the editor path (*), the resequence (9), find list (E) and
// autosave (Y) dialogs, the current system (<), the service information (?), fields and logo
// (F), the end of a session (Q) and a help panel ({).

#include <string>

#include "editor/editor_calls.h"

namespace merl::extension {

struct ExtensionState;

// The libraries the service information lists, by name (lib<NAME>.so), in their order.
inline constexpr const char* kServiceLibraries[] = {"KTXWMN40", "KTXOPEN", "KTXFIND",
                                                    "L4ROST",   "L4ODDS",  "L4MERL"};
// What the service information's last line ends with.
inline constexpr char kServiceLevel[] = " (V3R2M2) Service Pack 001";
// The setting of the editor path, and the profile and application command * keeps it in
// beside the settings' "Environment".
inline constexpr char kEditorPathKey[] = "MERLLPATH4";
inline constexpr char kEditorPathProfile[] = "NVK";
inline constexpr char kEditorPathApplication[] = "Editor";

// Command ": "SET DOCVAR.DESCRIPTION" with the current document's description, when it has a
// record. 0.
int setDocumentDescription(EditorHandle editor);
// Command *: with a path after the letter, defines the Actions menu's item and stores the path
// as MERLLPATH4 (the editor path profile and the settings' "Environment"). 0.
int registerEditorPath(EditorHandle editor, const char* text);
// Commands 9, E and Y: the editor's result of its resequence dialog, find list (with the text
// after the letter) and autosave dialog.
int resequenceOptions(EditorHandle editor);
int showFindList(EditorHandle editor, const char* text);
int autosaveDialog(EditorHandle editor);
// Command <: "CMD H" with the text after the first word, which becomes the current system (at
// most 31 characters). 0.
int selectSystem(EditorHandle editor, const char* text, ExtensionState& state);
// Command ?: the editor path when stored, the installation directory and the date and size of
// each service library, one message each. 0.
int showServiceInformation(EditorHandle editor);
// Command F: "FIELDS ON" or "FIELDS OFF" turns the editor's fields on or off; another first
// word shows the product logo. 0.
int toggleFields(EditorHandle editor, const char* text, const ExtensionState& state);
// Command Q: stores the editor's kept settings, deletes the kept open dialog, frees a pending
// transfer request and closes the editor's document list. 0.
int endSession(EditorHandle editor, ExtensionState& state);
// Command {: words 2 to 4 are a help slot, help library names and a panel number; the panel is
// shown in the slot's window when one is had. 0.
int helpPanel(const char* text);

// Where the service information finds a service library: in the installation's SYSTEM
// directory, else beside this library (where an install keeps them); the SYSTEM directory's
// name when it is in neither.
std::string serviceLibraryPath(const std::string& installation, const std::string& name);

}  // namespace merl::extension
