// The kept texts at a document's open, and the registration of its auto-save file.

#include "editor/document/autosave_restore.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>

#include "editor/document/autosave_entry.h"
#include "editor/load/load_values.h"
#include "editor/load/open_arguments.h"
#include "editor/messages/settings_messages.h"
#include "platform/base/i_exception.h"
#include "platform/process/process_start.h"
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

bool exists(const std::string& file) {
  char info[kInfoRoom] = {};
  return VDEGetFileInfo("LOCAL", file.c_str(), kExistenceTest, info, kInfoRoom) == 0;
}

enum class Holder { kNone, kRunningEditor, kUnknown };

// Whether the text is the auto-save file of a document open in an editor that runs, this one or
// another: that editor keeps it up to date, and its close takes it out. A process that has the
// editor's id now but started at another time got the id after the editor ended. Unknown when a
// process of that id runs but its start cannot be compared: it cannot be read, or the entry was
// written before starts were kept.
Holder holderOf(const KeptText& text) {
  if (text.editor <= 0) return Holder::kNone;
  const std::optional<std::string> start = processStart(text.editor);
  if (!start)
    return ::kill(text.editor, 0) == 0 || errno == EPERM ? Holder::kUnknown : Holder::kNone;
  if (text.editorStart.empty()) return Holder::kUnknown;
  return *start == text.editorStart ? Holder::kRunningEditor : Holder::kNone;
}

// The file is the document's own copy: the same name, or another name of the same file.
bool ownCopy(const std::string& file, const OpenedDocument& document) {
  std::error_code error;
  return file == document.localPath || std::filesystem::equivalent(file, document.localPath, error);
}

// The host member is not as it was when the text was kept: it did not exist then and exists
// now, or the text knows the member's stamp, and the member has another one now, or none (it
// has gone, or the host did not say).
bool changedSince(const KeptText& text, const OpenedDocument& document) {
  if (!document.host) return false;
  if (text.newMember) return document.memberExists;
  return !isEmptyStamp(text.base) &&
         std::memcmp(text.base.bytes, document.stamp.bytes, sizeof text.base.bytes) != 0;
}

// Replaces the document's text by the file's; false when the file could not be read.
bool readInto(EditorHandle editor, const std::string& file, bool host) {
  std::string get = quotedName(file, true);
  if (host || numberedFile(file)) get += " /PF 999999XXXXXX";
  return replaceWholeText(editor, [&] { return editorCommand(editor, "LXKDIT GET", get); }) == 0;
}

}  // namespace

bool restoreAutoSave(EditorHandle editor, NamedProfile& settings, const OpenedDocument& document) {
  bool restored = false;
  try {
    for (const KeptText& text : keptTexts(settings, document.name)) {
      const Holder holder = holderOf(text);
      if (holder == Holder::kRunningEditor) continue;
      if (holder == Holder::kUnknown) {
        // The text may be an editor's that still runs, and its entry may wait for its first
        // auto-save: both stay, and the user hears of a file there is.
        if (exists(text.file))
          showMessage(editor,
                      "A text of %1 is kept in %2, which an editor that still runs may hold: it "
                      "stays there.",
                      document.name, text.file);
      } else if (!exists(text.file) || ownCopy(text.file, document)) {
        forgetText(settings, document.name, text.file);
      } else if (changedSince(text, document)) {
        // Put back over the newer member, the text would take away what changed there: the
        // user decides, with the host's text before them.
        showMessage(editor,
                    "%1 changed on the host since its text was kept in %2: the document shows the "
                    "host's text, and the kept text stays in that file.",
                    document.name, text.file);
      } else if (restored) {
        showMessage(editor, "Another text of %1 is kept in %2: it stays there.", document.name,
                    text.file);
      } else if (!readInto(editor, text.file, document.host)) {
        showMessage(editor,
                    "%1 could not be read: %2 stays as it was loaded, and the file is kept.",
                    text.file, document.name);
      } else {
        restored = true;
        ::unlink(text.file.c_str());
        MERLProfile fileSettings(kFileSettings, kProfileFile, 0);
        removeApplicationQuietly(fileSettings, text.file);
        forgetText(settings, document.name, text.file);
      }
    }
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

void registerAutoSave(EditorHandle editor, NamedProfile& settings, const std::string& workingName,
                      const MemberStamp& base, bool newMember) {
  if (workingName == kNoNameText) return;
  keepText(settings, workingName,
           {.file = editorParameter(editor, "AUTONAME").value_or(""),
            .base = base,
            .editor = ::getpid(),
            .editorStart = processStart(::getpid()).value_or(""),
            .newMember = newMember});
}

}  // namespace merl::extension
