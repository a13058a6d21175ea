// The opening of a load.

#include "editor/load/open_document.h"

#include <charconv>
#include <cstring>
#include <new>
#include <optional>

#include "common/when_from_stamp.h"
#include "editor/document/autosave_restore.h"
#include "editor/document/document_info.h"
#include "editor/extension_state.h"
#include "editor/host/host_download.h"
#include "editor/load/open_arguments.h"
#include "editor/messages/menus.h"
#include "editor/messages/settings_messages.h"
#include "outside/KTXOPEN/bsur_new_dialog.h"
#include "outside/KTXWMN40/ktxwmn40.h"
#include "platform/text/ascii_case.h"
#include "request/ktxcreq.h"
#include "utility/settings/merl_profile.h"

namespace merl::extension {

namespace {

constexpr int kEnded = -6;
constexpr int kNotAttached = 3;
constexpr std::size_t kAttributeRoom = 34;
constexpr std::size_t kInfoRoom = 1024;
constexpr std::uint32_t kSourceTypeItem = 0x8000009;
constexpr std::uint32_t kDescriptionItem = 0x2000009;
constexpr std::int32_t kPrefixWidth = 12;
constexpr std::int32_t kNewNumberedLength = 92;
constexpr unsigned long kRestoredMessage = 1323;

// A local file's stored attribute; empty when it has none or it cannot be read.
std::string attribute(const std::string& file, const char* name) {
  char value[kAttributeRoom] = {};
  std::uint16_t length = kAttributeRoom;
  if (PRXGetEA(file.c_str(), name, nullptr, value, &length) != 0) return {};
  return std::string(value, strnlen(value, kAttributeRoom));
}

// The stamp of a local copy's ".WHENFROM"; zero when it has none that decodes.
MemberStamp storedStamp(const std::string& file) {
  MemberStamp stamp{};
  char value[kWhenFromReadRoom] = {};
  std::uint16_t length = kWhenFromReadRoom;
  if (PRXGetEA(file.c_str(), kWhenFromAttribute, nullptr, value, &length) != 0) return stamp;
  if (const auto decoded = decodeWhenFrom(value, length))
    std::memcpy(stamp.bytes, decoded->data(), sizeof stamp.bytes);
  return stamp;
}

// The text an item of the request library's file information gives; empty when it gives none.
std::string fileInfoText(const LoadValues& values, std::uint32_t item, bool answerTested) {
  char text[kInfoRoom] = {};
  const std::uint16_t rc = VDEGetFileInfo(values.system.c_str(), values.workingName.c_str(), item,
                                          text, static_cast<std::uint16_t>(kInfoRoom));
  if (answerTested && rc != 0) return {};
  return std::string(text, strnlen(text, kInfoRoom));
}

std::string sourceTypeOf(const LoadValues& values, MERLProfile& settings) {
  if (values.options.sourceType) return upperCased(*values.options.sourceType);
  std::string type;
  if (!values.part && !values.noName && !values.uncMarker) {
    type = fileInfoText(values, kSourceTypeItem, true);
    if (type.empty()) type = settings.getSourceTypeForFilePattern(values.workingName);
  } else if (values.part) {
    type = values.partSourceType.empty() ? settings.getSourceTypeForFilePattern(values.workingName)
                                         : values.partSourceType;
  } else if (values.uncMarker) {
    type = settings.getSourceTypeForFilePattern(values.workingName);
  }
  if (values.host && type.empty()) type = "*NONE";
  return type;
}

// The new-document prompt; false when the user cancelled it. A prompt that cannot be made
// leaves the load going on as without it.
bool promptNewDocument(EditorHandle editor, LoadValues& values, ExtensionState& state,
                       std::string& type) {
  state.bsurDlgParms = ktxopen::DialogParms{0, kDialogParmsSecond};
  std::optional<ktxopen::BsurNewDialog> made;
  try {
    made.emplace(EditQueryCurrentView(editor), state.bsurDlgParms, type, values.noName ? 0 : 1);
  } catch (const std::bad_alloc&) {
    return true;
  }
  ktxopen::BsurNewDialog& dialog = *made;
  if (!values.noName) {
    dialog.setFileName(values.documentName);
    dialog.setChecked(values.seqNum);
    if (values.host) dialog.enableCheckBox(false);
  } else {
    dialog.setChecked(!values.host);
  }
  if (dialog.showModally() == 0) return false;
  type = dialog.sourceType();
  if (!values.host && !values.noName) values.seqNum = dialog.isChecked();
  if (!values.host && values.noName) {
    // The box of a document without a name says it has no sequence numbers.
    values.seqNum = !dialog.isChecked();
    if (values.seqNum) values.recordLength = kNewNumberedLength;
  }
  return true;
}

// The open command's text and the options the recent-file command keeps.
struct OpenText {
  std::string text;
  std::string recent;
};

OpenText openText(const LoadValues& values, const std::string& type, MERLProfile& settings) {
  const LoadOptions& options = values.options;
  OpenText open{quotedName(values.localPath, !values.noName), {}};
  if (!options.unknown.empty()) {
    open.text += " " + options.unknown;
    open.recent = options.unknown;
  }
  open.text += values.host ? " /NFL /BIDI VISUAL" : " /BIDI LOGICAL";
  std::string documentType;
  if (options.docType && !options.docType->empty()) {
    documentType = upperCased(*options.docType);
    open.recent += " /DT " + documentType;
  } else if (options.langProfile && !options.langProfile->empty()) {
    documentType = upperCased(*options.langProfile);
    open.recent += " /L " + documentType;
  } else if (!type.empty()) {
    documentType = settings.getLangProfileForSourceType(type);
  }
  if (!documentType.empty()) open.text += " /DT " + documentType;
  if (values.browse) open.recent += " /V";
  if (values.seqNum) open.text += prefixOptions();
  if (options.lineBreak) {
    open.text += " /LB " + *options.lineBreak;
    open.recent += " /LB " + *options.lineBreak;
  }
  if (options.noFileList) open.text += " /NFL";
  return open;
}

DocumentInfo recordOf(const LoadValues& values) {
  DocumentInfo record;
  record.recordLength = values.recordLength;
  record.setFlag(DocumentInfo::kBrowse, values.browse);
  record.setFlag(DocumentInfo::kSeqNum, values.seqNum);
  record.setFlag(DocumentInfo::kHost, values.host);
  record.setFlag(DocumentInfo::kPart, values.part);
  record.system = values.system;
  record.localPath = values.localPath;
  record.member = values.member;
  if (values.part) record.part = values.workingName;
  record.transferStamp = values.transferStamp;
  record.newMember = values.host && !values.downloadWanted;
  return record;
}

void attachRecord(EditorHandle editor, const LoadValues& values, const std::string& type) {
  auto* record = new (std::nothrow) DocumentInfo(recordOf(values));
  if (record) {
    record->setSourceType(type);
    if (values.options.description)
      record->setDescription(*values.options.description);
    else if (!values.noName && !values.uncMarker)
      record->setDescription(fileInfoText(values, kDescriptionItem, false));
  }
  EditSetFileDataPtr(editor, record);
}

void applyEditorSettings(EditorHandle editor, const LoadValues& values, const std::string& recent,
                         MERLProfile& settings) {
  if (!values.noName && !values.options.noFileList) {
    const std::string& name = values.documentName;
    editorCommand(editor, "SET RECENTFILECMD", "MERL L " + quotedName(name, true) + " " + recent);
  }
  if (values.browse) {
    editorCommand(editor, "SET BROWSE", "ON");
    editorCommand(editor, "SET READONLY", "ON");
  }
  const std::int32_t prefixWidth = values.seqNum ? kPrefixWidth : 0;
  editorCommand(editor, "SET PREFIXDISPLAYFORMAT", values.seqNum ? "999999 XX/XX/XX" : "99999");
  if (!values.browse && values.recordLength > prefixWidth)
    editorCommand(editor, "SET TEXTLIMIT", std::to_string(values.recordLength - prefixWidth));
  copySettingToEditor(editor, settings, "AUTOCOUNT");
  copySettingToEditor(editor, settings, "AUTOTIME");
}

int openDocument(EditorHandle editor, LoadValues& values, ExtensionState& state) {
  MERLProfile settings(kApplicationSettings, kProfileFile, 0);
  std::string type = sourceTypeOf(values, settings);
  if (values.options.prompt && !equalsIgnoringAsciiCase(*values.options.prompt, "N") &&
      !promptNewDocument(editor, values, state, type)) {
    if (values.host) releaseDownloadedCopy(values);
    return 0;
  }
  std::string refusedName;
  if (const std::uint16_t refusal = identityRefusal(recordOf(values), &refusedName)) {
    AdePutMessage(0, refusedName.c_str(), nullptr, refusal);
    if (values.host) releaseDownloadedCopy(values);
    return kEnded;
  }

  const OpenText open = openText(values, type, settings);
  const int opened = editorCommand(editor, "LXKDIT LX", open.text);
  if (opened < 0 || opened == kNotAttached) {
    // No document holds the copy: nothing would ever release its lock or delete it.
    if (values.host) releaseDownloadedCopy(values);
    return opened;
  }
  if (values.host) editorCommand(editor, "LXKDIT SET NAME", values.documentName);
  if (values.noName) {
    const std::string name = editorParameter(editor, "NAME").value_or("");
    values.workingName = values.localPath = values.documentName = name;
    values.browse = editorParameter(editor, "BROWSE").value_or("") == "ON";
  }
  attachRecord(editor, values, type);
  applyEditorSettings(editor, values, open.recent, settings);

  if (values.host) values.workingName = values.documentName;
  const bool fullParse =
      !values.options.noFullParse &&
      equalsIgnoringAsciiCase(editorParameter(editor, "DOCVAR.MERLTRIGGERFULLPARSE").value_or(""),
                              "ON");
  bool autoSaveUsed = false;
  if (!values.browse && !values.uncMarker) {
    autoSaveUsed = restoreAutoSave(editor, settings,
                                   {.name = values.workingName,
                                    .localPath = values.localPath,
                                    .host = values.host,
                                    .stamp = values.transferStamp,
                                    .memberExists = values.downloadWanted});
    registerAutoSave(editor, settings, values.workingName,
                     values.host ? values.transferStamp : MemberStamp{},
                     values.host && !values.downloadWanted);
  }
  if (fullParse) editorCommand(editor, "TRIGGER", "FULLPARSE");
  if (autoSaveUsed) showResourceMessage(editor, kRestoredMessage, values.workingName);
  defineFixedMenuItems(editor);
  editorCommand(editor, "SSHOW", "");
  return opened;
}

}  // namespace

void readLocalAttributes(LoadValues& values) {
  const bool stored = !values.noName && !values.uncMarker;
  if (values.options.seqNum)
    values.seqNum =
        !values.options.seqNum->empty() && upperAscii(values.options.seqNum->front()) == 'Y';
  else if (stored)
    values.seqNum = attribute(values.workingName, ".SEQNUM") == "600";
  values.member.clear();
  values.transferStamp = MemberStamp{};
  values.recordLength = 0;
  if (!stored) return;
  values.member = attribute(values.workingName, ".WHEREFROM");
  values.transferStamp = storedStamp(values.workingName);
  const std::string length = attribute(values.workingName, ".LRECL");
  std::from_chars(length.data(), length.data() + length.size(), values.recordLength);
}

int openLoadedDocument(EditorHandle editor, LoadValues& values, ExtensionState& state) {
  if (values.host) {
    if (const auto ended = fetchHostDocument(editor, values, state)) return *ended;
  } else {
    readLocalAttributes(values);
  }
  return openDocument(editor, values, state);
}

}  // namespace merl::extension
