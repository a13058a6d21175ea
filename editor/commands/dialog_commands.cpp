// The dialog commands.

#include "editor/commands/dialog_commands.h"

#include <algorithm>
#include <memory>
#include <new>
#include <string>
#include <utility>

#include "editor/command_text.h"
#include "editor/commands/get_into_document.h"
#include "editor/commands/open_dialog_handler.h"
#include "editor/commands/open_dialog_ok.h"
#include "editor/document/document_helpers.h"
#include "editor/document/document_info.h"
#include "editor/extension_state.h"
#include "editor/load/load_document.h"
#include "editor/load/open_arguments.h"
#include "editor/messages/settings_messages.h"
#include "editor/save/retarget_document.h"
#include "editor/save/save_document.h"
#include "outside/KTXOPEN/bsur_file_patterns_dialog.h"
#include "outside/KTXOPEN/bsur_new_dialog.h"
#include "outside/KTXOPEN/bsur_source_types_dialog.h"
#include "outside/KTXOPEN/i_file600_dialog.h"
#include "outside/KTXOPEN/i_properties_dialog.h"
#include "outside/KTXWMN40/ktxwmn40.h"
#include "platform/text/ascii_case.h"
#include "platform/text/blank_words.h"
#include "platform/text/wildcard_match.h"
#include "platform/ui/frame_window.h"
#include "utility/settings/merl_profile.h"

namespace merl::extension {

namespace {

constexpr ui::Handle kDesktop = 0;
constexpr char kNoFile[] = "\"\"";
// The record length and text limit of a new document given sequence numbers.
constexpr std::int32_t kNewNumberedLength = 92;
constexpr char kNewNumberedTextLimit[] = "80";
// Record lengths from this on are not kept from the properties dialog.
constexpr std::int32_t kLongestKeptLength = 2500;
constexpr std::int32_t kPrefixColumns = 12;
constexpr char kPrefixOption[] = "/PF 999999XXXXXX";
constexpr char kNetworkPath[] = "\\\\";  // a local path that begins with two backslashes

// The dialog made with the arguments; null when it cannot be made.
template <class Dialog, class... Args>
std::unique_ptr<Dialog> made(Args&&... args) {
  try {
    return std::make_unique<Dialog>(std::forward<Args>(args)...);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

// The owner of the dialogs but the kept open dialog: the editor's current view.
ui::Handle viewOwner(EditorHandle editor) { return EditQueryCurrentView(editor); }

// Makes a dialog over the current view with a fresh parameter record, shows it and deletes it.
// 0; 1 when it cannot be made.
template <class Dialog>
int showAndDelete(EditorHandle editor, ktxopen::DialogParms& parms) {
  parms = ktxopen::DialogParms{0, kDialogParmsSecond};
  const std::unique_ptr<Dialog> dialog = made<Dialog>(viewOwner(editor), parms);
  if (!dialog) return 1;
  dialog->showModally();
  return 0;
}

// The name the file dialogs start with: the current document's display name, unless it has no
// record or no file.
std::string initialName(EditorHandle editor) {
  const DocumentInfo* info = currentDocumentInfo(editor);
  if (!info || info->localPath == kNoFile) return {};
  return documentDisplayName(*info, false);
}

// Shows the open or the get dialog with `dialogShowing` set.
void showFileDialog(ktxopen::ModalDialog& dialog, ExtensionState& state) {
  // Cleared on every way out: left set, it would refuse every later B, O and G.
  struct Showing {
    bool& flag;
    ~Showing() { flag = false; }
  } showing{state.dialogShowing};
  state.dialogShowing = true;
  dialog.showModally();
}

// Steps of B and O that a failure may interrupt: the kept dialog made or switched to the mode,
// given the name, shown, and its choice loaded.
int useOpenDialog(EditorHandle editor, bool browse, const std::string& name,
                  ExtensionState& state) {
  if (!state.openDialog) {
    IFile600Dialog::Settings settings;
    if (browse)
      settings.setOpenBrowseDialog("", 0);
    else
      settings.setOpenDialog("", 0);
    state.opnDlgParms = ktxopen::DialogParms{0, kDialogParmsSecond};
    state.openDialog = made<IFile600Dialog>(kDesktop, &state.openDialogHandler, settings,
                                            IFile600Dialog::defaultStyle(), state.opnDlgParms);
    if (!state.openDialog) return 1;
  } else if (browse) {
    state.openDialog->setBrowseMode();
  } else {
    state.openDialog->setEditMode();
  }
  IFile600Dialog& dialog = *state.openDialog;
  dialog.setFileName(name);
  showFileDialog(dialog, state);
  ui::showAndFocus(viewOwner(editor));
  return dialog.result() != 0 ? openDialogOK(editor, dialog, state) : 0;
}

// The name of the document as the properties dialog shows it.
std::string propertiesName(const DocumentInfo& info) {
  if (info.isPart()) return info.part;
  return info.host() ? info.member : info.localPath;
}

// The file pattern Save As offers for a host member of the source type: the first local pattern
// in store order that has a file extension and gives that type; "*" when none does.
std::string localPatternOf(const std::string& sourceType) {
  MERLProfile settings(kApplicationSettings, kProfileFile, 0);
  const char* patterns = MERLProfile::applLocalPatternAssoc;
  if (settings.containsApplication(patterns))
    for (const std::string& key : settings.keyNames(patterns))
      if (settings.textWithKey(key.c_str(), patterns).c_str() == sourceType &&
          matchesWildcards("*.*", key))
        return key;
  return "*";
}

const char* yesOrNo(bool yes) { return yes ? "Y" : "N"; }

}  // namespace

int editFilePatterns(EditorHandle editor, ExtensionState& state) {
  return showAndDelete<BsurFilePatternsDialog>(editor, state.bsurDlgParms);
}

int openFileDialog(EditorHandle editor, bool browse, ExtensionState& state) {
  if (state.dialogShowing) {
    if (state.openDialog) state.openDialog->setFocus();
    return 1;
  }
  state.openDialogHandler.setEditor(editor);
  const std::string name = initialName(editor);
  try {
    return useOpenDialog(editor, browse, name, state);
  } catch (...) {
    // The dialog may be left in any state: a new one is made for the one retry.
    state.openDialog.reset();
  }
  try {
    return useOpenDialog(editor, browse, name, state);
  } catch (...) {
    // Nor is the second failed dialog kept for the next command.
    state.openDialog.reset();
    throw;
  }
}

int getDialog(EditorHandle editor, ExtensionState& state) {
  if (state.dialogShowing) return 1;
  IFile600Dialog::Settings settings;
  settings.setGetDialog("", 0).setFileName(initialName(editor));
  state.opnDlgParms = ktxopen::DialogParms{0, kDialogParmsSecond};
  const std::unique_ptr<IFile600Dialog> dialog = made<IFile600Dialog>(
      viewOwner(editor), settings, IFile600Dialog::defaultStyle(), state.opnDlgParms);
  if (!dialog) return 1;
  showFileDialog(*dialog, state);
  if (dialog->result() == 0) return 0;
  std::string command = "I " + quotedName(dialog->fileName(), true);
  if (dialog->prefixChoice()) command += " " + std::string(kPrefixOption);
  return getIntoDocument(editor, command.c_str());
}

int saveAsDialog(EditorHandle editor, ExtensionState& state) {
  IFile600Dialog::Settings settings;
  settings.setSaveAsDialog("", 0).keepDefaults();
  const DocumentInfo* info = currentDocumentInfo(editor);
  if (info && info->localPath != kNoFile) {
    std::string initial = info->localPath;
    if (info->host()) {
      settings.setFilePattern(localPatternOf(info->sourceType));
      initial = "<" + info->system + ">" + info->member;
    }
    // A part is saved under a name the user gives.
    if (!info->isPart()) settings.setFileName(initial);
  }
  state.opnDlgParms = ktxopen::DialogParms{0, kDialogParmsSecond};
  const std::unique_ptr<IFile600Dialog> dialog = made<IFile600Dialog>(
      viewOwner(editor), settings, IFile600Dialog::defaultStyle(), state.opnDlgParms);
  if (!dialog) return 1;
  if (info) dialog->setDescription(withoutWhiteSpace(info->description));
  if (dialog->showModally() == 0) return 0;

  const std::string name = dialog->fileName();
  if (const int retargeted = retargetDocument(editor, ("R " + name).c_str())) return retargeted;
  if (DocumentInfo* renamed = currentDocumentInfo(editor))
    renamed->setDescription(dialog->description());
  const int result = saveDocument(editor, "S ");
  // The load takes a name with blanks only in double quotes.
  editorCommand(editor, "SET RECENTFILECMD MERL L", quotedName(name, true));
  return result;
}

int newDocumentDialog(EditorHandle editor, ExtensionState& state) {
  std::string sourceType;
  bool plain = true;  // the box: a local document without sequence numbers
  const DocumentInfo* before = currentDocumentInfo(editor);
  if (before) {
    sourceType = before->sourceType;
    plain = !before->host();
  }
  state.bsurDlgParms = ktxopen::DialogParms{0, kDialogParmsSecond};
  const std::unique_ptr<ktxopen::BsurNewDialog> dialog =
      made<ktxopen::BsurNewDialog>(viewOwner(editor), state.bsurDlgParms, sourceType, 0);
  if (!dialog) return 1;
  dialog->setChecked(plain);
  if (dialog->showModally() == 0) return 0;
  const std::string chosenType = dialog->sourceType();
  const bool numbered = !dialog->isChecked();
  std::string command = "L";
  if (!chosenType.empty()) command += " /ST " + chosenType;
  // A bare /N asks for sequence numbers.
  if (numbered) command += " /N";
  const int result = loadDocument(editor, command.c_str(), state);
  // Only the document the load made takes the numbered layout: when the load made none, the
  // document that is current still is the one from before, which keeps its own.
  DocumentInfo* loaded = currentDocumentInfo(editor);
  if (numbered && loaded && loaded != before) {
    loaded->recordLength = kNewNumberedLength;
    editorCommand(editor, "SET TEXTLIMIT", kNewNumberedTextLimit);
  }
  return result;
}

int propertiesDialog(EditorHandle editor, ExtensionState& state) {
  DocumentInfo* info = currentDocumentInfo(editor);
  if (!info) return 0;
  PropDlgParms given;
  given.sourceType = info->sourceType;
  given.description = withoutWhiteSpace(info->description);
  given.systemName = info->system;
  given.name = propertiesName(*info);
  given.recordLength = static_cast<std::uint16_t>(std::clamp(info->recordLength, 0, 0xFFFF));
  given.sequenceNumbers = info->seqNum() ? 1 : 0;
  state.opnDlgParms = ktxopen::DialogParms{0, kDialogParmsSecond};
  const std::unique_ptr<IPropertiesDialog> dialog =
      made<IPropertiesDialog>(viewOwner(editor), state.opnDlgParms, given);
  if (!dialog) return 1;
  if (dialog->showModally() == 0) return 0;

  const PropDlgParms& chosen = dialog->properties();
  const bool numbered = chosen.sequenceNumbers != 0;
  info->setDescription(withoutWhiteSpace(chosen.description));
  if (chosen.recordLength < kLongestKeptLength) info->recordLength = chosen.recordLength;
  const bool host = info->host();
  const bool localOnDisk = !host && !info->localPath.starts_with(kNetworkPath);
  if ((host && !info->isPart()) || localOnDisk)
    setFileTypeAndDescription(info->system, host ? info->member : info->localPath, host,
                              chosen.sourceType, info->description);
  if (localOnDisk)
    writeLocalAttributes(info->localPath, numbered, chosen.recordLength, nullptr);

  if (chosen.sourceType != info->sourceType || numbered != info->seqNum()) {
    const std::string reload =
        "MACRO RELOAD /ST " + chosen.sourceType + " /N " + yesOrNo(numbered);
    EditPostCommand(editor, 0, reload.c_str());
  } else if (!info->browse()) {
    const std::int32_t prefix = info->seqNum() ? kPrefixColumns : 0;
    if (info->recordLength > prefix)
      editorCommand(editor, "SET TEXTLIMIT", std::to_string(info->recordLength - prefix));
  }
  return 0;
}

int toggleTrigger(EditorHandle editor, const char* text, ExtensionState& state) {
  const std::vector<std::string> words = blankSeparatedWords(text);
  if (!words.empty() && upperCased(words[0]) == "TRIGGER") {
    editorCommand(editor, "SET DOCVAR.MERLTRIGGERFULLPARSE", "ON");
    return 0;
  }
  return showAndDelete<BsurSourceTypesDialog>(editor, state.bsurDlgParms);
}

}  // namespace merl::extension
