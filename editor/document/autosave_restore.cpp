// The auto-save restore and registration of a load.

#include "editor/document/autosave_restore.h"

#include <unistd.h>

#include <cstring>

#include "editor/load/load_values.h"
#include "editor/load/open_arguments.h"
#include "editor/messages/settings_messages.h"
#include "platform/base/i_exception.h"
#include "request/ktxcreq.h"
#include "utility/settings/merl_profile.h"

namespace merl::extension {

namespace {

constexpr std::uint32_t kExistenceTest = 0xc0000009;
constexpr std::size_t kInfoRoom = 260;
constexpr std::size_t kAttributeRoom = 34;
constexpr char kMarkWholeText[] =
    "MULT ;SET AUTOCHECK OFF ; SET PARSER  ;CHECK ;BLOCK CLEAR ;TOP ;BLOCK SET ELEMENT ;BOTTOM "
    ";BLOCK SET ELEMENT";
constexpr char kDeleteMarkedText[] = "MULT ;BLOCK DELETE ;CHECK ;SET AUTOCHECK";
constexpr char kKeepMarkedText[] = "MULT ;BLOCK CLEAR ;CHECK ;SET AUTOCHECK";

bool numberedFile(const std::string& file) {
  char value[kAttributeRoom] = {};
  std::uint16_t length = kAttributeRoom;
  return PRXGetEA(file.c_str(), ".SEQNUM", nullptr, value, &length) == 0 &&
         std::strcmp(value, "600") == 0;
}

}  // namespace

bool restoreAutoSave(EditorHandle editor, NamedProfile& settings, const std::string& workingName,
                     bool host) {
  bool restored = false;
  try {
    const AutoNameEntry entry = autoNameKey(workingName);
    if (!settings.containsKey(entry.key.c_str(), entry.application.c_str())) return false;
    const std::string file = settings.textWithKey(entry.key.c_str(), entry.application.c_str());
    if (file.empty()) return false;
    char info[kInfoRoom] = {};
    if (VDEGetFileInfo("LOCAL", file.c_str(), kExistenceTest, info, kInfoRoom) == 0) {
      std::string get = quotedName(file, true);
      if (host || numberedFile(file)) get += " /PF 999999XXXXXX";
      if (replaceWholeText(editor, [&] { return editorCommand(editor, "LXKDIT GET", get); }) != 0) {
        showMessage(editor,
                    "%1 could not be read: %2 stays as it was loaded, and the file is kept.", file,
                    workingName);
        return false;
      }
      restored = true;
    }
    ::unlink(file.c_str());
    MERLProfile fileSettings(kFileSettings, kProfileFile, 0);
    removeApplicationQuietly(fileSettings, file);
  } catch (const IException&) {
  }
  return restored;
}

int replaceWholeText(EditorHandle editor, const std::function<int()>& get) {
  const std::string autoCheck = editorParameter(editor, "AUTOCHECK").value_or("");
  const std::string parser = editorParameter(editor, "PARSER").value_or("");
  // The text becomes a block, the new one is put after it, and the block goes once it is there.
  editorCommand(editor, kMarkWholeText, "");
  const int result = get();
  editorCommand(editor, result == 0 ? kDeleteMarkedText : kKeepMarkedText,
                autoCheck + " ;SET PARSER " + parser);
  return result;
}

void registerAutoSave(EditorHandle editor, NamedProfile& settings, const std::string& workingName) {
  if (workingName == kNoNameText) return;
  const AutoNameEntry entry = autoNameKey(workingName);
  const std::string autoName = editorParameter(editor, "AUTONAME").value_or("");
  if (!autoName.empty())
    settings.setText(entry.key.c_str(), autoName, entry.application.c_str());
  else if (settings.containsKey(entry.key.c_str(), entry.application.c_str()))
    settings.removeKey(entry.key.c_str(), entry.application.c_str());
}

}  // namespace merl::extension
