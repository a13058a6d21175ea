// Command I: the insertion of a host member, a part or a local file.

#include "editor/commands/get_into_document.h"

#include <cstring>
#include <optional>
#include <string>

#include "editor/command_text.h"
#include "editor/document/document_helpers.h"
#include "editor/document/document_info.h"
#include "editor/extension_state.h"
#include "editor/host/host_download.h"
#include "editor/host/member_check.h"
#include "editor/host/shell_log.h"
#include "editor/load/load_names.h"
#include "editor/load/open_arguments.h"
#include "editor/messages/menus.h"
#include "editor/messages/settings_messages.h"
#include "platform/base/i_exception.h"
#include "request/ktxcreq.h"
#include "utility/text/cmd_line.h"

namespace merl::extension {

namespace {

constexpr int kNoFile = -2;
constexpr int kRefused = 1;
constexpr std::uint16_t kRcNoServer = 32751;
constexpr std::uint16_t kRcBusy = 32753;
constexpr std::uint16_t kBadMemberName = 257;
constexpr std::uint16_t kPartResolved = 658;
constexpr int kReadOnly = 1;
// The object check of a member to be read: kind 2, access 2.
constexpr ObjectTypeKey kReadCheck{2, 2, 3, 1};
constexpr std::uint32_t kCheckFlags = 1;
constexpr char kWidestText[] = "2499";
constexpr char kTextLimit[] = "TEXTLIMIT";

// The file word and the two options of the command.
struct GetCommand {
  std::string file;  // quotes removed; empty when none is given
  std::optional<std::string> prefixFormat;
  std::optional<std::string> lineBreak;
};

GetCommand parseGetCommand(std::string_view text) {
  CmdLineOption prefixFormat("PREFIXFORMAT", "PF", CmdLineOption::kValueRequired, 0);
  CmdLineOption lineBreak("LINEBREAK", "LB", CmdLineOption::kValueRequired, 0);
  CmdLine line(std::string(text), 0);
  line.registerOption(&prefixFormat);
  line.registerOption(&lineBreak);
  line.parse();
  GetCommand command;
  if (line.numberOfFiles() > 0) command.file = line.file(1);
  if (prefixFormat.isSpecified()) command.prefixFormat = prefixFormat.parm(1);
  if (lineBreak.isSpecified()) command.lineBreak = lineBreak.parm(1);
  return command;
}

int refuse(const std::string& insert, std::uint16_t rc) {
  AdePutMessage(0, insert.c_str(), nullptr, rc);
  return kRefused;
}

// The member text that holds a part: nothing after a message when the part cannot be had.
std::optional<std::string> partMember(EditorHandle editor, const std::string& system,
                                      const std::string& part, ExtensionState& state) {
  char member[DocumentInfo::kMemberField + 1] = {};
  char partInfo[kPartInfoSize + 1] = {};
  int readOnly = kReadOnly;
  const std::uint16_t rc = getPjmPart(system, part, member, partInfo, &readOnly);
  if (rc != 0 && rc != kPartResolved) {
    showHostMessage(editor, part, rc, state);
    return std::nullopt;
  }
  return std::string(member, strnlen(member, DocumentInfo::kMemberField));
}

// The checked member text of a download: "*LIBL" asked as the whole library list, then named
// after the library the host found it in. Nothing after a message when the check refuses it.
std::optional<std::string> checkedForReading(const std::string& system, const std::string& text) {
  const auto name = checkedMember(system, text);
  if (!name) {
    refuse(text, kBadMemberName);
    return std::nullopt;
  }
  CHKOUT result{};
  const std::uint16_t answer =
      VDECheckObject(system.c_str(), name->checkName.c_str(), &kReadCheck, &result, kCheckFlags);
  if (answer != 0) {
    // Answers without an insert of their own do not stop the download.
    if (const auto insert = refusalInsert(answer, system, *name)) {
      refuse(*insert, answer);
      return std::nullopt;
    }
  }
  return foundName(result).value_or(name->checkName);
}

// The outcome of a download: the command's result when the insert ends there, else the file.
struct Fetched {
  std::optional<int> ended;
  std::string file;
};

// Downloads the host text to insert into a temporary file; `copy` receives the file's name as
// soon as one was made, so that it is removed on every way out.
Fetched downloadForInsert(EditorHandle editor, const std::string& system, const BracketName& name,
                          ExtensionState& state, std::string& copy) {
  PendingTransferGuard guard(state);
  DocumentInfo* request = guard.request();
  if (request == nullptr) {
    // Another command's request is waiting: it stays, and nothing is inserted.
    showMessage(editor, "Another transfer is still waiting: " + name.rest + " is not inserted.");
    return {kRefused, {}};
  }
  std::string member = name.rest;
  if (name.part) {
    const auto held = partMember(editor, system, name.rest, state);
    if (!held) return {kRefused, {}};
    member = *held;
  }
  const auto checked = checkedForReading(system, member);
  if (!checked) return {kRefused, {}};
  try {
    prepareDownload(*request, system, *checked, "GET", false, true);
  } catch (const IException& error) {
    showMessage(editor, error.text());
    return {kRefused, {}};
  }
  copy = request->localPath;
  const std::int32_t rc = submitDownload(editor, "SUBMIT WRITE SYNCH", *request);
  if (rc != 0) {
    showHostMessage(editor, *checked, static_cast<std::uint16_t>(rc), state);
    return {rc, {}};
  }
  return {std::nullopt, copy};
}

// Deletes the temporary file of a download, with its "File settings" entry, on every way out.
class TemporaryCopy {
 public:
  TemporaryCopy() = default;
  ~TemporaryCopy() {
    if (!path.empty()) removeLocalCopy(path);
  }
  TemporaryCopy(const TemporaryCopy&) = delete;
  TemporaryCopy& operator=(const TemporaryCopy&) = delete;
  std::string path;
};

// The current document's text limit, when the document is one of the extension's with a
// record length; nothing otherwise, or when the editor does not tell the limit (it could not be
// restored then, so it is not widened).
std::optional<std::string> limitToWiden(EditorHandle editor) {
  const DocumentInfo* info = currentDocumentInfo(editor);
  if (info == nullptr || info->recordLength == 0) return std::nullopt;
  const auto limit = editorParameter(editor, kTextLimit);
  if (!limit) return std::nullopt;
  return std::string(kTextLimit) + " " + *limit;
}

}  // namespace

int getIntoDocument(EditorHandle editor, const char* text) {
  ExtensionState& state = extensionState();
  const GetCommand command = parseGetCommand(afterFirstWord(text ? text : ""));
  if (command.file.empty()) return kNoFile;

  const auto bracket = bracketName(command.file);
  const bool host = bracket && bracket->system != kLocalSystem;
  std::string system = kLocalSystem;
  if (host) {
    const auto active = activeHostServer(bracket->system, aliasList());
    if (!active) return refuse(bracket->system, kRcNoServer);
    system = *active;
    if (VDEHostBusy(system.c_str()) != 0) return refuse(system, kRcBusy);
  }

  TemporaryCopy copy;
  std::string arguments;
  if (host) {
    const Fetched fetched = downloadForInsert(editor, system, *bracket, state, copy.path);
    if (fetched.ended) return *fetched.ended;
    arguments = fetched.file;
  } else {
    arguments = quotedName(bracket ? bracket->rest : command.file, true);
  }
  if (command.prefixFormat) arguments += " /PF " + *command.prefixFormat;
  if (command.lineBreak) arguments += " /LB " + *command.lineBreak;
  arguments += host ? " /BIDI VISUAL" : " /BIDI LOGICAL";

  // Records as long as the editor holds may come in: the document's limit is widened for the
  // insertion and given back after it.
  const auto limit = limitToWiden(editor);
  if (limit) editorCommand(editor, "SET TEXTLIMIT", kWidestText);
  const int result = editorCommand(editor, "LXKDIT GET", arguments);
  if (limit) editorCommand(editor, "SET", *limit);
  return result;
}

}  // namespace merl::extension
