// Command R: a new name and origin for the current document.

#include "editor/save/retarget_document.h"

#include <optional>
#include <string>
#include <string_view>

#include "editor/command_text.h"
#include "editor/document/autosave_entry.h"
#include "editor/document/autosave_restore.h"
#include "editor/document/document_helpers.h"
#include "editor/document/document_info.h"
#include "editor/extension_state.h"
#include "editor/host/host_download.h"
#include "editor/host/lock_flags.h"
#include "editor/host/member_check.h"
#include "editor/host/shell_log.h"
#include "editor/load/load_names.h"
#include "editor/load/load_values.h"
#include "editor/messages/menus.h"
#include "editor/messages/settings_messages.h"
#include "outside/KTXWMN40/ktxwmn40.h"
#include "platform/base/i_exception.h"
#include "platform/ui/frame_window.h"
#include "request/ktxcreq.h"
#include "utility/settings/merl_profile.h"
#include "utility/messages/msg_info.h"

namespace merl::extension {

namespace {

constexpr int kRefused = -2;
constexpr int kNotDone = 1;
constexpr std::string_view kPjm = "/PJM";
constexpr std::uint16_t kRcNoServer = 32751;
constexpr std::uint16_t kRcBusy = 32753;
constexpr std::uint16_t kRcBadHostName = 257;
constexpr std::uint16_t kRcBadLocalName = 385;
constexpr std::uint16_t kRcNoMember = 295;
constexpr std::uint16_t kRcNoLibrary = 288;
constexpr std::uint16_t kAnsweredYes = 3;
constexpr std::uint8_t kReplaceYes = 6;
constexpr std::int32_t kPrefixWidth = 12;

// The new target as the argument names it.
struct Target {
  std::string system = kLocalSystem;
  std::string name;
  bool host() const { return system != kLocalSystem; }
};

int refuse(const std::string& insert, std::uint16_t rc, int result) {
  AdePutMessage(0, insert.c_str(), nullptr, rc);
  return result;
}

// The target of the argument, its system an active server that is not busy; else the result.
std::optional<int> parseTarget(const std::string& argument, Target& target) {
  const std::size_t close = argument.find('>');
  if (!argument.starts_with('<') || close == std::string::npos) {
    target.name = argument;
    return std::nullopt;
  }
  target.system = argument.substr(1, close - 1);
  target.name = argument.substr(close + 1);
  if (target.system.ends_with(kPjm)) return kRefused;
  if (!target.host()) return std::nullopt;
  const auto active = activeHostServer(target.system, aliasList());
  if (!active) return refuse(target.system, kRcNoServer, kNotDone);
  target.system = *active;
  if (VDEHostBusy(target.system.c_str()) != 0) return refuse(target.system, kRcBusy, kNotDone);
  return std::nullopt;
}

// What the checks of a host target found.
struct HostCheck {
  bool exists = false;
  bool noSequenceNumbers = false;
};

// The member name checked on the host; the check's result, else the command's result after a
// message.
std::optional<int> checkHostTarget(const Target& target, HostCheck& found) {
  const auto parts = splitMemberName(target.system, target.name);
  if (!parts) return refuse(target.name, kRcBadHostName, kRefused);
  CHKOUT answer{};
  const std::uint16_t first =
      checkMember(target.system, target.name, kCheckMemberKind, kEditAccess, answer);
  found.exists = first == 0;
  std::optional<std::string> insert;
  if (first == kRcNoMember) {
    // A member to be created: only a library that does not exist is worth a word.
    if (checkMember(target.system, target.name, kCheckCreateKind, kEditAccess, answer) ==
        kRcNoLibrary)
      insert = parts->library;
  } else {
    insert = checkMessageInsert(first, {target.system, parts->library, parts->file, target.name});
  }
  if (insert) return refuse(*insert, first, kRefused);
  found.noSequenceNumbers = withoutSequenceNumbers(answer);
  return std::nullopt;
}

// The user's answer to replacing the existing target: true for Yes.
bool replaceAgreed(EditorHandle editor, const Target& target) {
  MsgInfo question(MsgInfo::kResourceLibrary, kTextLibrary, "KTX", 1080, 0, "l4merl2", 577,
                   0x280029, target.system, target.name);
  question.show(ui::FrameWindow::fromHandle(EditQueryCurrentView(editor)), "", 0, "KTXERROR.LOG");
  return question.response() == kReplaceYes;
}

// The document's own auto-save file, and the name whose entry holds it (none for a document
// without a name, whose file no entry holds); an empty file when the document has none there.
struct OwnAutoSave {
  std::string file;
  std::optional<std::string> heldBy;
};

OwnAutoSave ownAutoSave(EditorHandle editor, const DocumentInfo& info, MERLProfile& settings) {
  const std::string autoName = editorParameter(editor, "AUTONAME").value_or("");
  const std::string displayName = documentDisplayName(info, false);
  if (displayName == kNoNameText) return {autoName, {}};
  for (const KeptText& text : keptTexts(settings, displayName))
    if (!autoName.empty() && text.file == autoName) return {autoName, displayName};
  return {};
}

// The same host member: releasing the old one would release the new lock as well.
bool sameMember(const DocumentInfo& info, const Target& target) {
  return info.host() && info.system == target.system &&
         upperCaseFileName(info.member) == target.name;
}

// Steps of a host target from the lock on; nothing when the record now names the member, else
// the command's result with the record as it was.
std::optional<int> takeHostMember(EditorHandle editor, DocumentInfo& info, const Target& target,
                                  const HostCheck& found) {
  MemberStamp stamp{};
  const std::uint16_t locked =
      VDELock(target.system.c_str(), target.name.c_str(), kLockForChange, &stamp);
  if (locked == kRcNoMember) {
    stamp = MemberStamp{};  // nothing to lock until the save creates the member
  } else if (locked != 0) {
    if (AdePutMessage(0, target.name.c_str(), nullptr, locked) == kAnsweredYes)
      shellLogDocument(editor, "D", extensionState());
    return kNotDone;
  }
  // The copy is made before anything changes: without it the document cannot take the member.
  std::string localPath = info.localPath;
  if (!info.host()) {
    try {
      localPath = tmpFilename("LCL");
    } catch (const IException& failure) {
      MemberStamp release = stamp;
      VDELock(target.system.c_str(), target.name.c_str(), kUnlock, &release);
      showMessage(editor, failure.text());
      return kNotDone;
    }
  }
  if (const std::int32_t recordLength = hostRecordLength(target.system, target.name);
      recordLength > 0) {
    info.recordLength = recordLength;
    editorCommand(editor, "SET TEXTLIMIT", std::to_string(recordLength - kPrefixWidth));
  }
  if (info.host() && !info.browse() && !sameMember(info, target))
    VDELock(info.system.c_str(), info.member.c_str(), kUnlock, &info.transferStamp);
  info.localPath = localPath;
  info.setFlag(DocumentInfo::kHost, true);
  info.setFlag(DocumentInfo::kPart, false);
  if (found.noSequenceNumbers) info.setFlag(DocumentInfo::kSeqNum, false);
  info.system = target.system;
  info.member = target.name;
  info.transferStamp = stamp;
  info.newMember = locked == kRcNoMember;
  return std::nullopt;
}

// A local target: what the old host member held goes, and the record names the file.
void takeLocalFile(DocumentInfo& info, const Target& target) {
  if (info.host())
    releaseHostCopy(info.system, info.member, info.transferStamp, info.browse(), info.localPath);
  info.setFlag(DocumentInfo::kHost, false);
  info.setFlag(DocumentInfo::kPart, false);
  info.newMember = false;
  info.system = target.system;
  info.localPath = target.name;
}

}  // namespace

int retargetDocument(EditorHandle editor, const char* text) {
  DocumentInfo* info = currentDocumentInfo(editor);
  if (info == nullptr) return 0;
  Target target;
  if (const auto refused = parseTarget(std::string(afterFirstWord(text ? text : "")), target))
    return *refused;

  HostCheck found;
  if (target.host()) {
    // The name as the host reads it: blanks at its ends are no part of it.
    target.name = withoutOuterBlanks(target.name);
    if (const auto refused = checkHostTarget(target, found)) return *refused;
  } else {
    // A path too long for the record is refused like any other that cannot be used.
    const int local = target.name.size() < DocumentInfo::kLocalPathField
                          ? checkLocalFileName(target.name, 1)
                          : -1;
    if (local == -1) return refuse(target.name, kRcBadLocalName, kRefused);
    found.exists = local == 1;
  }
  if (found.exists && !replaceAgreed(editor, target)) return kRefused;

  MERLProfile settings(kApplicationSettings, kProfileFile, 0);
  const OwnAutoSave own = ownAutoSave(editor, *info, settings);
  std::string newName;
  if (target.host()) {
    target.name = upperCaseFileName(target.name);
    if (const auto notDone = takeHostMember(editor, *info, target, found)) return *notDone;
    newName = "<" + target.system + ">" + target.name;
  } else {
    takeLocalFile(*info, target);
    newName = target.name;
  }
  if (info->browse()) {
    info->setFlag(DocumentInfo::kBrowse, false);
    editorCommand(editor, "SET BROWSE", "OFF");
    editorCommand(editor, "SET READONLY", "OFF");
  }
  const int result = editorCommand(editor, "LXKDIT SET NAME", newName);
  // The document's auto-save file moves only now: a lock refused above must not lose it. Texts
  // kept for the old name by others stay with that name.
  if (own.heldBy) forgetText(settings, *own.heldBy, own.file);
  if (!own.file.empty())
    registerAutoSave(editor, settings, newName, info->host() ? info->transferStamp : MemberStamp{},
                     info->newMember);
  return result;
}

}  // namespace merl::extension
