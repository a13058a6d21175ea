#pragma once
// The extension's menus in the editor: the pop-up menu and the Options submenu list "LOCAL" and
// every active host server alias, with a check mark on the current system (command Z); the load
// defines the fixed items of the Actions, Help and Windows menus (defineFixedMenuItems). The
// menus live in the editor; the extension keeps no copy.

#include <string>
#include <vector>

#include "editor/editor_calls.h"

namespace merl::extension {

struct ExtensionState;

// The alias list of the request library (VDEAlias, no server, flags 0): "LOCAL" first, then
// the active host aliases, each cut at its first blank.
std::vector<std::string> aliasList();

// Command Z: the second word of the text is "INIT" (the editor's set-up: the menu hooks, the
// Options submenu, the F4 key and the current system), "POPUP" or "SUBMENU" (the system list of
// that menu brought up to date); any other word does nothing.
void buildMenus(EditorHandle editor, const std::string& text, ExtensionState& state);

// The fixed items that the load defines after it has opened a document (the Actions menu's item
// only when the editor's LPATH is the installation's MACROS folder). The load issues "SSHOW"
// after them.
void defineFixedMenuItems(EditorHandle editor);

}  // namespace merl::extension
