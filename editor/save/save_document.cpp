// The extension's save.

#include "editor/save/save_document.h"

#include <fcntl.h>
#include <fnmatch.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "common/when_from_stamp.h"
#include "editor/command_text.h"
#include "editor/document/autosave_entry.h"
#include "editor/document/autosave_restore.h"
#include "editor/document/document_helpers.h"
#include "editor/document/document_info.h"
#include "editor/load/load_values.h"
#include "editor/messages/settings_messages.h"
#include "platform/base/full_path.h"
#include "platform/base/i_exception.h"
#include "request/ktxcreq.h"
#include "utility/settings/merl_profile.h"
#include "utility/text/cmd_line.h"

namespace merl::extension {

namespace {

constexpr int kHostName = -6;
constexpr int kNotSaved = 1;
constexpr unsigned long kUploadText = 1327;
constexpr unsigned long kSavedText = 1324;
constexpr unsigned long kSavedResequencedText = 1325;
constexpr std::uint16_t kTextType = 0xFFFD;
constexpr std::int32_t kLongestRecord = 2499;
constexpr char kSequenceNumbers[] = "600";
constexpr char kNetworkPath[] = "\\\\";  // two backslashes anywhere in a local path

// The new local file name of the text: its first word after the letter's word that is no
// option; empty when there is none.
std::string newLocalName(const char* text) {
  CmdLineOption setName("SETNAME", "SN", CmdLineOption::kValueRequired, 0);
  CmdLine line(" " + std::string(afterFirstWord(text ? text : "")), 0);
  line.registerOption(&setName);
  line.parse();
  return line.file(1);
}

// A name written LIB/FILE(MBR) or as a part PRJ/GRP/TYPE/PART. A name that begins with '/' is
// an absolute local path, and one that names an existing file or a file in an existing folder a
// relative one, whatever it holds.
bool isHostName(const std::string& name) {
  if (name.starts_with('/') || name.find('/') == std::string::npos) return false;
  std::error_code error;
  const std::filesystem::path path(name);
  if (std::filesystem::exists(path, error) ||
      std::filesystem::is_directory(path.parent_path(), error))
    return false;
  return ::fnmatch("*/*(*)", name.c_str(), 0) == 0 || ::fnmatch("*/*/*/*", name.c_str(), 0) == 0;
}

// The editor's save arguments for the target file.
std::string saveArguments(const std::string& name, bool host) {
  const std::string target = name.find(' ') == std::string::npos ? name : "\"" + name + "\"";
  return target + " /O /NFL" + (host ? " /BIDI VISUAL" : " /BIDI LOGICAL");
}

// Shows a failed upload's result on the message line (the upload told what failed) and gives
// it back.
int failed(EditorHandle editor, int result) {
  showMessage(editor, std::to_string(result));
  return result;
}

// Why the editor could not write the file, as far as the file's name and its folder tell.
std::string whyNotWritten(const std::string& file, int result) {
  namespace fs = std::filesystem;
  std::error_code error;
  const fs::path path = fs::absolute(file, error);
  const fs::path folder = path.parent_path();
  if (!fs::exists(folder, error)) return "the folder " + folder.string() + " does not exist";
  if (!fs::is_directory(folder, error)) return folder.string() + " is not a folder";
  if (fs::is_directory(path, error)) return "it is a folder";
  // An editor that writes a new file beside the old one and renames it needs the folder too.
  if (::faccessat(AT_FDCWD, folder.c_str(), W_OK, AT_EACCESS) != 0)
    return "the folder " + folder.string() + " may not be written";
  return "the editor answered " + std::to_string(result);
}

// Shows on the message line that the editor's save of the file failed, and why, and gives its
// result back.
int notWritten(EditorHandle editor, const std::string& file, int result) {
  showMessage(editor, "%1 could not be written: %2.", file, whyNotWritten(file, result));
  return result;
}

// Removes a key the file no longer has a value for; a store that refuses is of no concern here.
void removeQuietly(const std::string& file, const char* key) {
  try {
    removeFileSetting(file, key);
  } catch (const IException&) {
  }
}

}  // namespace

void writeLocalAttributes(const std::string& file, bool seqNum, std::int32_t recordLength,
                          const DocumentInfo* origin) {
  struct Attribute {
    const char* name;
    std::string value;
    std::uint16_t type;
  };
  std::vector<Attribute> list;
  auto text = [&](const char* name, std::string value) {
    value.push_back('\0');  // the length counts the terminating zero
    list.push_back({name, std::move(value), kTextType});
  };
  if (seqNum)
    text(".SEQNUM", kSequenceNumbers);
  else
    removeQuietly(file, ".SEQNUM");
  if (recordLength > 0 && recordLength <= kLongestRecord)
    text(".LRECL", std::to_string(recordLength));
  else
    removeQuietly(file, ".LRECL");
  if (origin && !origin->member.empty()) {
    text(".WHEREFROM", origin->member);
    StampBytes stamp{};
    std::copy(std::begin(origin->transferStamp.bytes), std::end(origin->transferStamp.bytes),
              stamp.begin());
    const StampBytes stored = encodeWhenFrom(stamp);
    list.push_back({kWhenFromAttribute, std::string(stored.begin(), stored.end()), kWhenFromType});
  }
  if (list.empty()) return;
  std::vector<const char*> names, values;
  std::vector<std::uint16_t> lengths, types;
  for (const Attribute& attribute : list) {
    names.push_back(attribute.name);
    values.push_back(attribute.value.data());
    lengths.push_back(static_cast<std::uint16_t>(attribute.value.size()));
    types.push_back(attribute.type);
  }
  names.push_back(nullptr);
  values.push_back(nullptr);
  PRXSetEAs(file.c_str(), names.data(), values.data(), lengths.data(), types.data());
}

namespace {

// The attributes that tell where the local file's text came from: its sequence-number format,
// its record length and, when it came from a host member, the member and its stamp (coded as
// every tool that fetches or puts members codes it). What it no longer has is removed.
void writeOriginAttributes(const std::string& file, const DocumentInfo& info) {
  writeLocalAttributes(file, info.seqNum(), info.recordLength, &info);
}

// A local document known by a relative path takes its full path: its auto-save file `autoName`
// moves to that name's auto-save entry, the record and the editor's name follow. The name the
// document is known by from now on.
std::string takeFullPath(EditorHandle editor, DocumentInfo& info, const std::string& autoName) {
  const std::optional<std::string> full = fullPath(info.localPath);
  if (!full || full->size() >= DocumentInfo::kLocalPathField || *full == info.localPath)
    return info.localPath;
  {
    MERLProfile settings(kApplicationSettings, kProfileFile, 0);
    forgetText(settings, info.localPath, autoName);
    registerAutoSave(editor, settings, *full, {}, false);
  }
  info.localPath = *full;
  editorCommand(editor, "LXKDIT SET NAME", *full);
  return *full;
}

// "S name": the text goes to that local file, which gets the document's origin; the document
// itself stays as it was.
int saveUnderNewName(EditorHandle editor, const DocumentInfo& info, const std::string& name) {
  if (isHostName(name)) {
    showMessage(editor, "%1 names no local file: nothing was saved.", name);
    return kHostName;
  }
  if (const int result = editorCommand(editor, "LXKDIT SAVE", saveArguments(name, false)))
    return notWritten(editor, name, result);
  // The attributes are kept under the full path, where the load and the tools look for them.
  writeOriginAttributes(fullPath(name).value_or(name), info);
  return 0;
}

}  // namespace

int saveDocument(EditorHandle editor, const char* text) {
  DocumentInfo* info = currentDocumentInfo(editor);
  if (info == nullptr) return 0;
  if (const std::string name = newLocalName(text); !name.empty())
    return saveUnderNewName(editor, *info, name);

  const bool host = info->host();
  if (host && info->browse()) {
    // Nothing of a document opened for browsing goes to the host.
    showMessage(editor, "%1 is open for browsing only: it was not saved.", info->member);
    return kNotSaved;
  }
  const bool network = !host && info->localPath.find(kNetworkPath) != std::string::npos;
  bool resequenced = false;
  if (info->seqNum() && editorParameter(editor, "GLOBAL.RESEQOPT_AUTO") == "1") {
    editorCommand(editor, "MISC", "RESEQNOW");
    resequenced = true;
  }
  if (const int result = editorCommand(editor, "LXKDIT SAVE", saveArguments(info->localPath, host)))
    return notWritten(editor, info->localPath, result);
  // The editor runs the upload callback H before the submission returns.
  if (host) {
    const int result = editorCommand(editor, "SUBMIT WRITE SYNCH",
                                     "\"" + extensionText(kUploadText) + "\" MERL H");
    // Until a save reaches the host, the text the editor wrote lives only in the local copy.
    info->hostBehind = result != 0;
    if (result != 0) return failed(editor, result);
  }

  // A document without a file has nothing to move or describe: the editor's save was all.
  if (info->localPath != kNoNameText) {
    const std::string autoName = editorParameter(editor, "AUTONAME").value_or("");
    if (!autoName.empty()) ::unlink(autoName.c_str());
    if (host) {
      // The text the auto-save file will hold from now on is based on the member as it now is.
      MERLProfile settings(kApplicationSettings, kProfileFile, 0);
      registerAutoSave(editor, settings, documentDisplayName(*info, false), info->transferStamp,
                       false);
    }
    const std::string name = host ? info->member : takeFullPath(editor, *info, autoName);
    if (host ? !info->isPart() : !network)
      setFileTypeAndDescription(info->system, name, host, info->sourceType, info->description);
    if (!host && !network) writeOriginAttributes(name, *info);
  }
  const std::string& shown = info->isPart() ? info->part : host ? info->member : info->localPath;
  showResourceMessage(editor, resequenced ? kSavedResequencedText : kSavedText, shown);
  return 0;
}

}  // namespace merl::extension
