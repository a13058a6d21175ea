// The document type change.

#include "editor/document/document_type_change.h"

#include <cstdlib>
#include <string>

#include "editor/command_text.h"
#include "editor/commands/get_into_document.h"
#include "editor/document/autosave_restore.h"
#include "editor/document/document_helpers.h"
#include "editor/document/document_info.h"
#include "editor/load/load_document.h"
#include "editor/load/open_arguments.h"
#include "editor/messages/settings_messages.h"
#include "editor/save/save_document.h"
#include "outside/KTXWMN40/ktxwmn40.h"
#include "platform/ui/frame_window.h"
#include "utility/text/cmd_line.h"
#include "utility/messages/msg_info.h"

namespace merl::extension {

namespace {

constexpr char kNoFile[] = "\"\"";
constexpr int kSourceTypeLength = 10;
constexpr std::uint8_t kYes = 6;
constexpr std::uint8_t kCancel = 2;

// The two questions: save before the reload, and the loss of the changes by the refill.
struct Question {
  unsigned long number;
  unsigned long sourceLine;
  unsigned long style;
};
constexpr Question kSaveFirst = {1178, 1333, 0x300029};
constexpr Question kLoseChanges = {1165, 1377, 0x220029};

// The user's answer to the question, over the editor's current view.
std::uint8_t ask(EditorHandle editor, const Question& question) {
  MsgInfo message(MsgInfo::kResourceLibrary, kTextLibrary, "KTX", question.number, 0, "l4merl2",
                  question.sourceLine, question.style);
  message.show(ui::FrameWindow::fromHandle(EditQueryCurrentView(editor)), "", 0, "KTXERROR.LOG");
  return message.response();
}

// What the command asks for.
struct NewSettings {
  std::string sourceType;
  bool seqNum;
};

NewSettings parseOptions(const char* text, const DocumentInfo& info) {
  CmdLineOption sourceType("SRCTYPE", "ST", CmdLineOption::kValueRequired, kSourceTypeLength);
  CmdLineOption seqNum("SEQNUM", "N", CmdLineOption::kYesNoDefaultYes, 0);
  CmdLine line(std::string(afterFirstWord(text)), 0);
  line.registerOption(&sourceType);
  line.registerOption(&seqNum);
  line.parse();
  NewSettings wanted{info.sourceType, info.seqNum()};
  if (sourceType.isSpecified()) wanted.sourceType = sourceType.parm(1);
  if (seqNum.isSpecified()) wanted.seqNum = seqNum.parm(1) == "Y";
  return wanted;
}

// Quits the document and loads it again with the new settings, for editing.
int reload(EditorHandle editor, const DocumentInfo& info, const NewSettings& wanted,
           ExtensionState& state) {
  // The quit's close command frees the record: everything is taken from it before.
  const std::string command = "L " + documentDisplayName(info, true) + " /ST " +
                              wanted.sourceType + " /N " + (wanted.seqNum ? "Y" : "N");
  editorCommand(editor, "MULT ;QQUIT", ";SSHOW");
  const int result = loadDocument(editor, command.c_str(), state);
  editorCommand(editor, "SSHOW", "");
  return result;
}

// Replaces the document's lines by its local copy's; when the copy cannot be read, they stay.
int refill(EditorHandle editor, const DocumentInfo& info) {
  std::string get = "I " + quotedName(info.localPath, true);
  if (info.seqNum()) get += " /PF 999999XXXXXX";
  return replaceWholeText(editor, [&] { return getIntoDocument(editor, get.c_str()); });
}

}  // namespace

int changeDocumentType(EditorHandle editor, const char* text, ExtensionState& state) {
  const DocumentInfo* info = currentDocumentInfo(editor);
  if (!info) return 0;
  if (info->localPath == kNoFile) return 1;
  const NewSettings wanted = parseOptions(text, *info);
  const bool changes =
      wanted.sourceType != info->sourceType || wanted.seqNum != info->seqNum() || info->browse();
  // A text that the last save did not bring to the host is unsaved as well.
  const long unsaved =
      std::strtol(editorParameter(editor, "CHANGES").value_or("0").c_str(), nullptr, 10) +
      (info->hostBehind ? 1 : 0);
  if (changes) {
    if (unsaved > 0) {
      const std::uint8_t answer = ask(editor, kSaveFirst);
      if (answer == kCancel) return 0;
      if (answer == kYes) {
        if (const int saved = saveDocument(editor, "S")) return saved;
      }
    }
    return reload(editor, *info, wanted, state);
  }
  if (unsaved > 0 && ask(editor, kLoseChanges) == kCancel) return 0;
  return refill(editor, *info);
}

}  // namespace merl::extension
