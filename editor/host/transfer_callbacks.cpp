// The transfer callbacks, closing and the host-member question.

#include "editor/host/transfer_callbacks.h"

#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <optional>

#include "editor/document/autosave_entry.h"
#include "editor/document/document_helpers.h"
#include "editor/document/document_info.h"
#include "editor/extension_state.h"
#include "editor/host/lock_flags.h"
#include "editor/host/member_check.h"
#include "editor/host/shell_log.h"
#include "editor/messages/settings_messages.h"
#include "outside/KTXWMN40/ktxwmn40.h"
#include "request/ktxcreq.h"
#include "utility/settings/merl_profile.h"

namespace merl::extension {

namespace {

constexpr std::uint32_t kPutFlags = 0x8001;
constexpr std::uint32_t kPutWithoutSequenceNumbers = 0x400;
constexpr std::uint32_t kPutDoubleByte = 0x40;
constexpr std::uint16_t kBusyMessage = 32753;
constexpr std::uint16_t kBadMemberName = 257;
constexpr std::uint16_t kMemberChanged = 286;
constexpr std::uint16_t kNoMember = 295;
constexpr std::uint16_t kHeldElsewhere = 298;
constexpr int kServerBusy = 20;  // VDEHostBusy's answer for a server that a client holds

// A name the request library may fill in when it is empty, in a buffer of a size it cannot
// overrun.
struct NameBuffer {
  explicit NameBuffer(const std::string& name) { name.copy(text, sizeof text - 1); }
  char text[PATH_MAX] = {};
};

// Renames the file without replacing one of the new name; 0, or the errno of the failure. A file
// system that cannot rename so (NFS answers EINVAL) gets the file linked under the new name, which
// a link never replaces, and the old name unlinked.
int renameWithoutReplacing(const std::string& from, const std::string& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return errno;
  if (::link(from.c_str(), to.c_str()) != 0) return errno;
  if (::unlink(from.c_str()) != 0) {
    // The file stays under its old name alone: the new link is this call's own.
    const int error = errno;
    ::unlink(to.c_str());
    return error;
  }
  return 0;
}

// Where the text of a local copy is kept; `error` is the errno of a rename that failed.
struct KeptCopy {
  std::string file;
  int error = 0;
};

// Gives a local copy whose text is kept for the document's next open a name of its own, which
// no later copy takes: the kept text's entry then never names another document's file, even
// after the user deleted the kept one. The copy keeps its own name when it cannot be renamed.
KeptCopy keepUnderOwnName(const std::string& localPath, NamedProfile& fileSettings) {
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  const std::string kept = localPath + ".kept-" + std::to_string(::getpid()) + "-" +
                           std::to_string(std::chrono::nanoseconds(now).count());
  if (const int error = renameWithoutReplacing(localPath, kept)) return {localPath, error};
  // The copy's name is free again, and takes none of its settings along.
  removeApplicationQuietly(fileSettings, localPath);
  return {kept};
}

// A member that did not exist when the document took it goes with no stamp, so the host would
// replace whatever another job made under its name meanwhile. The put goes only while the host
// still has no such member: 0 then; 286 when the member is there, as for a member changed on the
// host; else the check's own answer.
std::uint16_t newMemberState(const DocumentInfo& info) {
  const std::optional<CheckedMember> name = checkedMember(info.system, info.member);
  if (!name) return kBadMemberName;
  CHKOUT answer{};
  const std::uint16_t checked =
      checkMember(info.system, name->checkName, kCheckMemberKind, kEditAccess, answer);
  if (checked == kNoMember) return 0;
  return checked == 0 || checked == kHeldElsewhere ? kMemberChanged : checked;
}

}  // namespace

int getFileCallback(ExtensionState& state) {
  DocumentInfo* request = state.pendingTransfer.get();
  if (request == nullptr) return 0;
  request->transferStamp = MemberStamp{};
  NameBuffer localPath(request->localPath);
  request->transferRc = VDEGetFile(request->system.c_str(), request->member.c_str(), localPath.text,
                                   request->transferFlags, &request->transferStamp);
  return 0;
}

int putDocument(EditorHandle editor, ExtensionState& state) {
  DocumentInfo* info = currentDocumentInfo(editor);
  if (info == nullptr || !info->host() || info->browse()) return 0;
  std::uint32_t flags = kPutFlags;
  if (!info->seqNum())
    flags += kPutWithoutSequenceNumbers;
  else if (EditIsDBCSSystem())
    flags += kPutDoubleByte;
  NameBuffer member(info->member);
  std::uint16_t rc = info->newMember ? newMemberState(*info) : 0;
  if (rc == 0)
    rc = VDEPutFile(info->system.c_str(), info->localPath.c_str(), member.text, flags,
                    &info->transferStamp);
  if (rc == 0 && info->isPart())
    rc = VDELibChgPartInfo(info->system.c_str(), "PJM", info->part.c_str(), info->member.c_str(),
                           &info->transferStamp);
  if (rc != 0) {
    showHostMessage(editor, info->member, rc, state);
    return rc;
  }
  info->newMember = false;
  if (isEmptyStamp(info->transferStamp))
    VDELock(info->system.c_str(), info->member.c_str(), kLockForChange, &info->transferStamp);
  return 0;
}

int closeDocument(EditorHandle editor) {
  DocumentInfo* info = currentDocumentInfo(editor);
  if (info == nullptr) return 0;
  // Only a busy server is said to be: one that is not active (its host job ended) or cannot be
  // probed is no news at the close.
  if (info->host() && VDEHostBusy(info->system.c_str()) == kServerBusy)
    AdePutMessage(0, info->system.c_str(), nullptr, kBusyMessage);
  {
    MERLProfile fileSettings(kFileSettings, kProfileFile, 0);
    const std::string autoName = editorParameter(editor, "AUTONAME").value_or("");
    if (!autoName.empty()) removeApplicationQuietly(fileSettings, autoName);
    const std::string displayName = documentDisplayName(*info, false);
    // A host member whose last save did not reach the host keeps its text in the local copy,
    // under a name of its own that its auto-save entry names: the next open of the member
    // restores it from there.
    const bool keepCopy = info->host() && info->hostBehind;
    if (info->host()) {
      if (!info->browse())
        VDELock(info->system.c_str(), info->member.c_str(), kUnlock, &info->transferStamp);
      if (!keepCopy) {
        removeApplicationQuietly(fileSettings, info->localPath);
        ::unlink(info->localPath.c_str());
      }
    }
    // Only the document's own auto-save file leaves the entry: texts kept there by other
    // editors, or not yet brought back, stay for the next open.
    MERLProfile appSettings(kApplicationSettings, kProfileFile, 0);
    forgetText(appSettings, displayName, autoName);
    if (keepCopy) {
      const KeptCopy kept = keepUnderOwnName(info->localPath, fileSettings);
      keepText(appSettings, displayName,
               {.file = kept.file, .base = info->transferStamp, .newMember = info->newMember});
      if (kept.error == 0)
        showMessage(editor,
                    "%1 was not saved on the host: its text is kept in %2 for its next open.",
                    displayName, kept.file);
      else
        showMessage(editor,
                    "%1 was not saved on the host: its text is kept in %2 for its next open, "
                    "under the copy's name, as the copy could not be renamed (%3).",
                    displayName, kept.file, std::strerror(kept.error));
    }
  }
  // The record goes; the document must not point at it afterwards.
  delete info;
  EditSetFileDataPtr(editor, nullptr);
  return 0;
}

int isHostDocument(EditorHandle editor) {
  const DocumentInfo* info = currentDocumentInfo(editor);
  return info != nullptr && info->host() ? 1 : 0;
}

}  // namespace merl::extension
