#pragma once
// The extension's small shared services: the autosave entries' key rule, stored editor settings
// copied into the editor, a file's source type and description, the walk over the per-file
// settings (command M), messages on the editor's message line and menu items with their help
// panels. Each settings store is opened at the start of a service and closed at its end.

#include <string>

#include "editor/editor_calls.h"

namespace merl {
class NamedProfile;
}

namespace merl::extension {

// The settings store and its parts as the extension opens them.
inline constexpr char kProfileFile[] = "KTXCMERL.INI";
inline constexpr char kApplicationSettings[] = "Application settings";
inline constexpr char kFileSettings[] = "File settings";
// The application of the editor's stored settings.
inline constexpr char kEditorSettings[] = "MERLEDIT";
// The editor settings that the end of a session stores in kEditorSettings and the first call
// of the next gives back to the editor, in that order.
inline constexpr const char* kKeptEditorSettings[] = {
    "GLOBAL.RESEQOPT_AUTO",   "GLOBAL.RESEQOPT_INCR", "GLOBAL.RESEQOPT_START",
    "GLOBAL.SIGNATUR_ENABLE", "GLOBAL.SIGNATUR_SIG",  "GLOBAL.FIELDS"};
// The resource library of the extension's texts.
inline constexpr char kTextLibrary[] = "KTXUTLRC";

// The application and key of a local path's autosave entry: a path with a '/' that is not its
// last character gives "AUTONAME\" + the path before its last '/' and the rest as key; any other
// path gives "AUTONAME" and the whole path.
struct AutoNameEntry {
  std::string application;
  std::string key;
};
inline AutoNameEntry autoNameKey(const std::string& path) {
  constexpr char kAutoName[] = "AUTONAME";
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos || slash + 1 == path.size()) return {kAutoName, path};
  return {std::string(kAutoName) + "\\" + path.substr(0, slash), path.substr(slash + 1)};
}

// Removes the key from the file's application of "File settings" when it is there.
void removeFileSetting(const std::string& file, const char* key);

// When the application MERLEDIT of the opened part holds the key, issues "SET" with the key, a
// blank and its value; else nothing.
void copySettingToEditor(EditorHandle editor, NamedProfile& part, const std::string& key);

// Records a file's or member's source type ("*NONE", any case, is none) and description with
// the request library: a host member always; a local file only what says more than its name
// does (a type that its name's pattern does not give, a description that is not empty), and
// what is not recorded is removed from its "File settings". Failures of the requests are not
// reported.
void setFileTypeAndDescription(const std::string& system, const std::string& file, bool host,
                               const std::string& sourceType, const std::string& description);

// Removes the application from the opened store; a failure is ignored (the callers clean up
// after a document and go on whatever happens).
void removeApplicationQuietly(NamedProfile& store, const std::string& application);

// Shows "Cleaning up registry entries for " + the application's name, then the same for each of
// its keys, in store order (one level down only). Nothing is changed.
void cleanupFileSettings(EditorHandle editor, NamedProfile& part, const std::string& application);
// Command M: cleanupFileSettings for each application of "File settings". 0.
int fileSettingsCleanup(EditorHandle editor);

// Replaces each of "%1" to "%4" that has a non-empty value, in that order, wherever it stands
// (an inserted value is not searched again for the same marker), and shows the text with the
// editor command "MSG". 0.
int showMessage(EditorHandle editor, const std::string& text, const std::string& v1 = {},
                const std::string& v2 = {}, const std::string& v3 = {}, const std::string& v4 = {});
// The same for text `id` of KTXUTLRC (empty when it has none).
int showResourceMessage(EditorHandle editor, unsigned long id, const std::string& v1 = {},
                        const std::string& v2 = {}, const std::string& v3 = {},
                        const std::string& v4 = {});

// The text of id in KTXUTLRC, empty when it has none.
std::string extensionText(unsigned long id);

// The menu label of text `id` of KTXUTLRC: each blank an underscore.
std::string menuLabel(unsigned long id);

// Defines one menu item: "SET " + prefix + "." + the label (text `textId` of KTXUTLRC with each
// blank an underscore), with a blank and the position when it is 0 or more, and the action as
// parameter; then, for a help panel other than 0, "SET HELP. " with the panel's number.
void setMenuHelp(EditorHandle editor, const std::string& prefix, unsigned long textId,
                 const std::string& action, unsigned long helpPanel, long position);

}  // namespace merl::extension
