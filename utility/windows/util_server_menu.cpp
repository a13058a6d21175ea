#include "utility/windows/util_server_menu.h"

#include <stdexcept>
#include <string>
#include <vector>

#include "platform/resource/resource_library.h"

namespace {

// The submenu in order: command id offset from firstCommand and text id; text id 0 marks the
// separator (its offset, 3, is not used for a command).
struct ServerMenuEntry {
  unsigned long offset;
  unsigned long textId;
};
constexpr ServerMenuEntry kEntries[] = {{0, 342}, {1, 340}, {2, 341}, {3, 0}, {4, 344}, {5, 343}};

}  // namespace

merl::ui::Menu& UtilSetServerMenu(merl::ui::Menu& menu, unsigned long submenuItem,
                                  unsigned long firstCommand) {
  try {
    // All texts are loaded before anything is added, so that a missing text leaves no half
    // filled submenu behind.
    merl::ResourceLibrary library("KTXUTLRC");
    std::vector<std::string> texts;
    for (const auto& entry : kEntries) {
      if (entry.textId == 0) continue;
      auto text = library.string(entry.textId);
      if (!text) throw std::runtime_error("KTXUTLRC text " + std::to_string(entry.textId));
      texts.push_back(std::move(*text));
    }
    merl::ui::Menu& submenu = menu.prepareSubmenu(submenuItem);
    auto text = texts.begin();
    for (const auto& entry : kEntries) {
      if (entry.textId == 0)
        submenu.addSeparator();
      else
        submenu.addCommand(firstCommand + entry.offset, std::move(*text++));
    }
  } catch (...) {
    // Whatever failed, the caller gets its menu back and shows it.
  }
  return menu;
}
