// The help-window slots.

#include "editor/messages/help_windows.h"

#include "editor/extension_state.h"
#include "editor/messages/settings_messages.h"
#include "outside/KTXWMN40/ktxwmn40.h"
#include "platform/base/i_exception.h"
#include "platform/ui/help_window.h"

namespace merl::extension {

namespace {

constexpr unsigned long kHelpTitle = 27;
constexpr int kSearchResultRoom = 260;

}  // namespace

ui::HelpWindow* showHelp(int slot, const std::string& names) {
  if (slot < 1 || slot > static_cast<int>(kHelpSlots)) return nullptr;
  HelpSlot& help = extensionState().helpSlots[static_cast<std::size_t>(slot - 1)];
  if (help.window && help.names.find(names) != std::string::npos) return help.window.get();
  char found[kSearchResultRoom];
  if (EditSearchPath("HELP", names.c_str(), found, sizeof found, 1, 1) != 0) return nullptr;
  try {
    if (!help.window) {
      help.window = std::make_unique<ui::HelpWindow>(extensionText(kHelpTitle), names);
      help.names = names;
    } else {
      help.window->addLibraries(names);
      help.names += " " + names;
    }
  } catch (const IException&) {
    return nullptr;
  }
  return help.window.get();
}

}  // namespace merl::extension
