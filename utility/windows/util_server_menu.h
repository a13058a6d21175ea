#pragma once
// The submenu of server commands that the daemon's tray menu and the editor offer.

#include "platform/ui/models/menu.h"
#include "utility/ktxutlpp_api.h"

// Fills the submenu of the item submenuItem with the server commands, their texts taken from
// the resource library KTXUTLRC: firstCommand "library list" (text 342), +1 communication
// setup (340), +2 host password (341), a separator (+3 is not used), +4 shut down servers
// (344), +5 server definitions (343). Never throws: when the item does not exist or a text
// cannot be loaded, the menu is returned unchanged.
KTXUTLPP_API merl::ui::Menu& UtilSetServerMenu(merl::ui::Menu& menu, unsigned long submenuItem,
                                               unsigned long firstCommand);
