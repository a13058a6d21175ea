// The load's part fetch, record-length check and download.

#include "editor/host/host_download.h"

#include <unistd.h>

#include <charconv>
#include <cstring>
#include <string>

#include "editor/command_text.h"
#include "editor/document/document_helpers.h"
#include "editor/document/document_info.h"
#include "editor/extension_state.h"
#include "editor/host/lock_flags.h"
#include "editor/host/shell_log.h"
#include "editor/messages/settings_messages.h"
#include "outside/KTXWMN40/ktxwmn40.h"
#include "platform/base/i_exception.h"
#include "platform/ui/frame_window.h"
#include "request/ktxcreq.h"
#include "utility/settings/merl_profile.h"
#include "utility/messages/msg_info.h"

namespace merl::extension {

namespace {

constexpr int kEnded = -6;
constexpr std::uint16_t kPartCheckedOut = 657;
constexpr std::uint16_t kPartResolved = 658;
constexpr std::uint32_t kPartInformation = 0x100;
constexpr std::uint32_t kPartInformationFields = 0xFC024000;
constexpr std::size_t kLanguageField = 4;
constexpr std::size_t kPartTypeRoom = 45;
constexpr std::uint32_t kRecordLengthItem = 0x20000001;
constexpr std::size_t kInfoRoom = 260;
constexpr std::int32_t kLongestRecord = 2499;
constexpr std::uint16_t kReadOnlyMember = 298;
constexpr unsigned long kProgressText = 1326;
// The transfer code of a request that the callback never ran.
constexpr std::int32_t kNotTransferred = -1;

// Checks the part out (or resolves it, for browsing) to the member that holds it.
std::optional<int> fetchPart(EditorHandle editor, LoadValues& values, ExtensionState& state) {
  char member[DocumentInfo::kMemberField + 1] = {};
  char partInfo[kPartInfoSize + 1] = {};
  int readOnly = values.browse ? 1 : 0;
  const std::uint16_t rc =
      getPjmPart(values.system, values.workingName, member, partInfo, &readOnly);
  values.browse = readOnly != 0;
  if (rc != 0 && rc != kPartCheckedOut && rc != kPartResolved) {
    showHostMessage(editor, values.workingName, rc, state);
    return kEnded;
  }
  values.member.assign(member, strnlen(member, DocumentInfo::kMemberField));
  // The part's language is its source type: the fifth field of the part information, which
  // starts at offset 88 when the host pads the fields before it to their widths.
  PartInfoFields fields{};
  AdeLibGetPJMInfo(kPartInformation, kPartInformationFields, partInfo, &fields);
  if (const char* type = fields.field[kLanguageField])
    values.partSourceType = withoutOuterBlanks(std::string(type, strnlen(type, kPartTypeRoom)));
  return std::nullopt;
}

// Message 1000 over the editor's view: the record is longer than the editor holds.
void showRecordTooLong(EditorHandle editor) {
  MsgInfo message(MsgInfo::kResourceLibrary, kTextLibrary, "KTX", 1000, 0, "l4merl", 2261, 0x210029,
                  std::to_string(kLongestRecord));
  message.show(ui::FrameWindow::fromHandle(EditQueryCurrentView(editor)), "", 0, "KTXERROR.LOG");
}

// The load's download of the request; the load's result when it failed.
std::optional<int> download(EditorHandle editor, LoadValues& values, DocumentInfo& request) {
  const std::int32_t rc = submitDownload(editor, "SUBMIT NONE SYNCH", request);
  if (rc == 0) {
    values.transferStamp = request.transferStamp;
    return std::nullopt;
  }
  // The copy holds nothing; the user hears why, as for any other refused open.
  if (values.forcedBrowse) {
    const std::string file = values.member.substr(0, values.member.find('('));
    AdePutMessage(0, file.c_str(), nullptr, kReadOnlyMember);
  } else if (!(rc == kReadOnlyMember && values.heldElsewhere)) {
    // A lock that the check already reported is not reported twice.
    AdePutMessage(0, values.member.c_str(), nullptr, static_cast<std::uint16_t>(rc));
  }
  ::unlink(request.localPath.c_str());
  return kEnded;
}

}  // namespace

std::int32_t hostRecordLength(const std::string& system, const std::string& member) {
  char text[kInfoRoom] = {};
  VDEGetFileInfo(system.c_str(), member.c_str(), kRecordLengthItem, text,
                 static_cast<std::uint16_t>(kInfoRoom));
  const std::string number = withoutOuterBlanks(std::string(text, strnlen(text, kInfoRoom)));
  std::int32_t length = 0;
  std::from_chars(number.data(), number.data() + number.size(), length);
  return length;
}

std::optional<int> fetchHostDocument(EditorHandle editor, LoadValues& values,
                                     ExtensionState& state) {
  if (values.part) {
    if (const auto ended = fetchPart(editor, values, state)) return ended;
  } else {
    values.member = values.workingName;
  }
  const std::int32_t recordLength = hostRecordLength(values.system, values.member);
  if (recordLength > kLongestRecord) {
    showRecordTooLong(editor);
    return kEnded;
  }
  values.recordLength = recordLength;

  PendingTransferGuard guard(state);
  DocumentInfo* request = guard.request();
  if (request == nullptr) {
    // Without its text the document must not open: a save would put it over the member.
    showMessage(editor, "Another transfer is still waiting: " + values.member + " is not opened.");
    return kEnded;
  }
  try {
    prepareDownload(*request, values.system, values.member, "600", !values.browse, values.seqNum);
  } catch (const IException& error) {
    showMessage(editor, error.text());
    return kEnded;
  }
  values.localPath = request->localPath;
  values.transferStamp = MemberStamp{};
  if (values.downloadWanted) return download(editor, values, *request);
  // A member to be created: the copy stays the empty file made for it.
  return std::nullopt;
}

void releaseDownloadedCopy(const LoadValues& values) {
  releaseHostCopy(values.system, values.member, values.transferStamp, values.browse,
                  values.localPath);
}

void releaseHostCopy(const std::string& system, const std::string& member, MemberStamp stamp,
                     bool browse, const std::string& localPath) {
  if (!browse) VDELock(system.c_str(), member.c_str(), kUnlock, &stamp);
  removeLocalCopy(localPath);
}

void prepareDownload(DocumentInfo& request, const std::string& system, const std::string& member,
                     const char* extension, bool forEditing, bool withPrefix) {
  request.localPath = tmpFilename(extension);
  request.transferFlags = DocumentInfo::kTransferAlways;
  if (!withPrefix) request.transferFlags |= DocumentInfo::kTransferDataOnly;
  if (EditIsDBCSSystem()) request.transferFlags |= DocumentInfo::kTransferDoubleByte;
  if (forEditing) request.transferFlags |= DocumentInfo::kTransferForEditing;
  request.system = system;
  request.member = member;
}

std::int32_t submitDownload(EditorHandle editor, const char* submit, DocumentInfo& request) {
  request.transferRc = kNotTransferred;
  editorCommand(editor, submit, "\"" + extensionText(kProgressText) + "\" MERL V");
  return request.transferRc;
}

void removeLocalCopy(const std::string& path) {
  MERLProfile fileSettings(kFileSettings, kProfileFile, 0);
  removeApplicationQuietly(fileSettings, path);
  ::unlink(path.c_str());
}

}  // namespace merl::extension
