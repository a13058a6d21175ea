#pragma once
// The extension's help windows: seven slots, each one window (made at first use and kept while
// the library is loaded) with the help library names it serves.

#include <string>

namespace merl::ui {
class HelpWindow;
}

namespace merl::extension {

// The window of slot `slot` (1 to 7) for the blank-separated help library names: the slot's
// window as it is when its names already hold them; else, once every name was found on the
// editor's "HELP" search path, a new window titled with text 27 of KTXUTLRC, or the slot's
// window with the names added. Null for a slot out of range, names not found, or a window that
// could not be made or extended. The window belongs to the slot.
ui::HelpWindow* showHelp(int slot, const std::string& names);

}  // namespace merl::extension
