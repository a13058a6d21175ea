// The extension's menus.

#include "editor/messages/menus.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "editor/extension_state.h"
#include "editor/messages/settings_messages.h"
#include "platform/text/ascii_case.h"
#include "platform/text/blank_words.h"
#include "request/ktxcreq.h"
#include "utility/environment/util_env.h"

namespace merl::extension {

namespace {

// "LOCAL" and the 20 entries of the active-server table, 9 bytes each, and the list's end.
constexpr std::size_t kAliasListRoom = 190;
constexpr std::size_t kAliasEntry = 9;
constexpr char kLocal[] = "LOCAL";
constexpr char kSeparator[] = "SEPARATOR";
constexpr unsigned long kSubmenuLabel = 1328;
constexpr unsigned long kWindowsLabel = 339;
constexpr char kOptionsMenu[] = "ACTIONBAR.KD_OPTIONS.";

// The names of one system list's menu.
struct SystemList {
  std::string itemList;  // the query that gives the item names
  std::string item;      // the prefix of an item's name
  std::string itemId;    // the prefix of the query of an item's id
  bool popup = false;
};

SystemList popupList() { return {"POPUPMENULIST", "POPUPMENU.", "POPUPMENUID.", true}; }

SystemList submenuList() {
  // The submenu's label is used as it stands: its blanks are not replaced.
  const std::string label = extensionText(kSubmenuLabel);
  return {kOptionsMenu + label, kOptionsMenu + label + ".", "ACTIONBARID.KD_OPTIONS." + label + ".",
          false};
}

// Sets the check mark of the item: on exactly for the current system.
void checkItem(EditorHandle editor, const SystemList& list, const std::string& name,
               const std::string& currentSystem) {
  const auto id = editorParameter(editor, list.itemId + name);
  if (!id) return;
  editorCommand(editor, "SET MENUCHECK." + *id, name == currentSystem ? "ON" : "OFF");
}

void updateSystemList(EditorHandle editor, const SystemList& list, const ExtensionState& state) {
  std::vector<std::string> wanted = aliasList();
  if (!wanted.empty()) wanted.erase(wanted.begin());  // "LOCAL"
  std::vector<std::string> items =
      blankSeparatedWords(editorParameter(editor, list.itemList).value_or(""));
  auto take = [&items](const char* word) {
    const auto found = std::find(items.begin(), items.end(), word);
    if (found == items.end()) return false;
    items.erase(found);
    return true;
  };
  if (list.popup && !take(kSeparator)) editorCommand(editor, "SET", "POPUPMENU.SEPARATOR ; ");
  if (!take(kLocal)) editorCommand(editor, "SET", list.item + "LOCAL MERL < LOCAL");
  checkItem(editor, list, kLocal, state.currentSystem);
  for (const std::string& item : items) {
    const auto found = std::find(wanted.begin(), wanted.end(), item);
    if (found == wanted.end()) {
      editorCommand(editor, "SET", list.item + item);  // no action: the item goes
      continue;
    }
    wanted.erase(found);
    checkItem(editor, list, item, state.currentSystem);
  }
  for (const std::string& alias : wanted) {
    editorCommand(editor, "SET", list.item + alias + " MERL < " + alias);
    checkItem(editor, list, alias, state.currentSystem);
  }
}

void initialiseMenus(EditorHandle editor, ExtensionState& state) {
  const std::string submenu = kOptionsMenu + extensionText(kSubmenuLabel);
  editorCommand(editor, "SET", "POPUPINIT MERL Z POPUP");
  editorCommand(editor, "SET", submenu + ". ;");
  editorCommand(editor, "SET", "HELP. 16128");
  editorCommand(editor, "SET", "SUBMENUINIT. MERL Z SUBMENU");
  editorCommand(editor, "SET", "ACTION.F4 MERL 1");
  const std::vector<std::string> aliases = aliasList();
  if (aliases.size() > 1) {
    editorCommand(editor, "CMD H", aliases[1]);
    state.currentSystem = aliases[1];
  } else {
    state.currentSystem = kLocal;
  }
}

}  // namespace

std::vector<std::string> aliasList() {
  std::array<char, kAliasListRoom> buffer{};
  const std::size_t count =
      std::min<std::size_t>(VDEAlias(nullptr, 0, buffer.data()), kAliasListRoom / kAliasEntry);
  std::vector<std::string> aliases;
  for (std::size_t i = 0; i < count; ++i) {
    const char* entry = buffer.data() + i * kAliasEntry;
    const std::string name(entry, strnlen(entry, kAliasEntry));
    aliases.push_back(name.substr(0, name.find(' ')));
  }
  return aliases;
}

void buildMenus(EditorHandle editor, const std::string& text, ExtensionState& state) {
  const std::vector<std::string> words = blankSeparatedWords(text);
  const std::string action = words.size() > 1 ? words[1] : "";
  if (action == "INIT")
    initialiseMenus(editor, state);
  else if (action == "POPUP")
    updateSystemList(editor, popupList(), state);
  else if (action == "SUBMENU")
    updateSystemList(editor, submenuList(), state);
}

void defineFixedMenuItems(EditorHandle editor) {
  constexpr long kNoPosition = -1;
  std::array<char, 4096> installation{};
  UtilGetIniDir(installation.data(), static_cast<unsigned short>(installation.size()));
  const std::string macros = std::string(installation.data()) + "/MACROS";
  if (equalsIgnoringAsciiCase(editorParameter(editor, "LPATH").value_or(""), macros))
    setMenuHelp(editor, "ACTIONBAR.KD_ACTIONS", 345, "MACRO EXTRAS PROMPT", 0, 2);
  setMenuHelp(editor, "ACTIONBAR.KD_HELP", 334, "MERL _ MERLTUTR", 16156, 7);
  editorCommand(editor, "SET ACTIONBAR.KD_HELP.SEPARATOR", ";");
  setMenuHelp(editor, "ACTIONBAR.KD_HELP", 333, "MERL >", 16157, kNoPosition);
  const std::string tools = "ACTIONBAR.KD_WINDOWS." + menuLabel(kWindowsLabel);
  setMenuHelp(editor, tools, 342, "MERL _ MERLSRV LIBL", 16158, 2);
  setMenuHelp(editor, tools, 340, "MERL _ GWQCTCP", 16158, kNoPosition);
  setMenuHelp(editor, tools, 341, "MERL _ GWQEPW", 16158, kNoPosition);
  editorCommand(editor, "SET", tools + ".SEPARATOR ;");
  setMenuHelp(editor, tools, 344, "MERL _ MERLSRV SHUTDOWN", 16158, kNoPosition);
  setMenuHelp(editor, tools, 343, "MERL _ KTXCSVRD", 16158, kNoPosition);
}

}  // namespace merl::extension
