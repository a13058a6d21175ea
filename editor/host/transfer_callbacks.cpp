// The transfer callbacks, closing and the host-member question.

#include "editor/host/transfer_callbacks.h"

#include <limits.h>
#include <unistd.h>

#include <algorithm>

#include "editor/document/document_helpers.h"
#include "editor/document/document_info.h"
#include "editor/extension_state.h"
#include "editor/host/lock_flags.h"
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

// A name the request library may fill in when it is empty, in a buffer of a size it cannot
// overrun.
struct NameBuffer {
  explicit NameBuffer(const std::string& name) { name.copy(text, sizeof text - 1); }
  char text[PATH_MAX] = {};
};

bool stampIsEmpty(const MemberStamp& stamp) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(&stamp);
  return std::all_of(bytes, bytes + sizeof stamp, [](unsigned char b) { return b == 0; });
}

}  // namespace

int getFileCallback(ExtensionState& state) {
  DocumentInfo* request = state.pendingTransfer.get();
  if (request == nullptr) return 0;
  request->transferStamp = MemberStamp{};
  NameBuffer localPath(request->localPath);
  request->transferRc = VDEGetFile(request->system.c_str(), request->member.c_str(),
                                   localPath.text, request->transferFlags,
                                   &request->transferStamp);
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
  std::uint16_t rc = VDEPutFile(info->system.c_str(), info->localPath.c_str(), member.text, flags,
                                &info->transferStamp);
  if (rc == 0 && info->isPart())
    rc = VDELibChgPartInfo(info->system.c_str(), "PJM", info->part.c_str(), info->member.c_str(),
                           &info->transferStamp);
  if (rc != 0) {
    showHostMessage(editor, info->member, rc, state);
    return rc;
  }
  if (stampIsEmpty(info->transferStamp))
    VDELock(info->system.c_str(), info->member.c_str(), kLockForChange, &info->transferStamp);
  return 0;
}

int closeDocument(EditorHandle editor) {
  DocumentInfo* info = currentDocumentInfo(editor);
  if (info == nullptr) return 0;
  if (info->host() && VDEHostBusy(info->system.c_str()) != 0)
    AdePutMessage(0, info->system.c_str(), nullptr, kBusyMessage);
  {
    MERLProfile fileSettings(kFileSettings, kProfileFile, 0);
    if (const auto autoName = editorParameter(editor, "AUTONAME"); autoName && !autoName->empty())
      removeApplicationQuietly(fileSettings, *autoName);
    const std::string displayName = documentDisplayName(*info, false);
    // A host member whose last save did not reach the host keeps its text in the local copy,
    // which its auto-save entry names: the next open of the member restores it from there.
    const bool keepCopy = info->host() && info->hostBehind;
    if (info->host()) {
      if (!info->browse())
        VDELock(info->system.c_str(), info->member.c_str(), kUnlock, &info->transferStamp);
      if (!keepCopy) {
        removeApplicationQuietly(fileSettings, info->localPath);
        ::unlink(info->localPath.c_str());
      }
    }
    MERLProfile appSettings(kApplicationSettings, kProfileFile, 0);
    const AutoNameEntry entry = autoNameKey(displayName);
    if (keepCopy) {
      appSettings.setText(entry.key.c_str(), info->localPath, entry.application.c_str());
      showMessage(editor, "%1 was not saved on the host: its text is kept in %2 for its next open.",
                  displayName, info->localPath);
    } else if (appSettings.containsKey(entry.key.c_str(), entry.application.c_str())) {
      appSettings.removeKey(entry.key.c_str(), entry.application.c_str());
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
