// The load command's sequence.

#include "editor/load/load_document.h"

#include <optional>
#include <string>

#include "editor/document/document_helpers.h"
#include "editor/document/document_info.h"
#include "editor/extension_state.h"
#include "editor/host/member_check.h"
#include "editor/load/browse_copy.h"
#include "editor/load/file_list.h"
#include "editor/load/load_names.h"
#include "editor/load/load_options.h"
#include "editor/load/open_arguments.h"
#include "editor/load/open_document.h"
#include "editor/messages/menus.h"
#include "editor/messages/settings_messages.h"
#include "platform/base/full_path.h"
#include "platform/process/process_spawn.h"
#include "request/ktxcreq.h"
#include "utility/settings/merl_profile.h"

namespace merl::extension {

namespace {

constexpr int kFailed = -6;
constexpr int kOpenNoRecord = 3;
constexpr std::uint16_t kRcNoServer = 32751;
constexpr std::uint16_t kRcBusy = 32753;
constexpr std::uint16_t kRcBadName = 385;
constexpr char kHelpCommand[] = "DOCVU KTXGS600.INF ";

int refuse(const std::string& insert, std::uint16_t rc) {
  AdePutMessage(0, insert.c_str(), nullptr, rc);
  return kFailed;
}

// A local name made full; kept as it is when that fails.
std::string fullOrAsIs(const std::string& path) { return fullPath(path).value_or(path); }

bool hasWildcards(const std::string& path) { return path.find_first_of("*?") != std::string::npos; }

// Step 5 for a host system: the active-server and busy checks, the member check, the document
// name. Nothing when the load goes on.
std::optional<int> resolveHostName(EditorHandle editor, const BracketName& name,
                                   LoadValues& values) {
  values.host = true;
  values.seqNum = true;
  values.part = name.part;
  values.workingName = name.rest;
  const auto system = activeHostServer(name.system, aliasList());
  if (!system) return refuse(name.system, kRcNoServer);
  values.system = *system;
  if (VDEHostBusy(values.system.c_str()) != 0) return refuse(values.system, kRcBusy);
  if (!values.part) {
    if (const auto ended = checkHostMember(editor, values)) return ended;
  }
  values.documentName = "<" + values.system + (values.part ? "/PJM>" : ">") + values.workingName;
  return std::nullopt;
}

// Step 7: nothing when the local name may be loaded.
std::optional<int> checkLocalName(const LoadValues& values, bool literal) {
  const std::string& path = values.workingName;
  if (!literal && hasWildcards(path)) return std::nullopt;
  const int answer = checkLocalFileName(path, 0, literal);
  if (answer != -1 && !(answer == 0 && values.browse)) return std::nullopt;
  if (values.noName) return answer;
  return refuse(path, kRcBadName);
}

// Step 8: the editor's event list of the file.
int showEventList(EditorHandle editor, LoadValues& values) {
  std::string text = values.options.event ? "SHOWERR " : "SHOWERRWITHFOCUS ";
  if (!values.noName) {
    if (!values.host) values.workingName = fullOrAsIs(values.workingName);
    text += quotedName(values.workingName, true) + " " + values.system;
  }
  return editorCommand(editor, "LIST", text);
}

int showHelp(const LoadOptions& options) {
  spawnDetached(splitCommandLine(kHelpCommand + extensionText(loadHelpTextId(options))),
                std::nullopt);
  return 0;
}

int runLoad(EditorHandle editor, const std::string& text, ExtensionState& state, bool literal);

// Steps 9 and 10: a document already open, else a file list or the opening.
int openOrFind(EditorHandle editor, LoadValues& values, ExtensionState& state, bool literal,
               MERLProfile& settings) {
  if (!values.host && !values.noName) values.workingName = fullOrAsIs(values.workingName);
  if (!values.host) values.localPath = values.documentName = values.workingName;
  const int found = editorCommand(editor, "GODOC FIND", values.documentName);
  if (found < 0) return found;
  if (found == 0 || found == kOpenNoRecord) {
    const DocumentInfo* open = currentDocumentInfo(editor);
    if (values.browse && open != nullptr && open->host() && !open->browse())
      return browseCopy(editor, *open, settings);
    return found;
  }
  if (!values.host && !literal && hasWildcards(values.workingName)) {
    return loadFileList(values,
                        [&](const std::string& entry) { runLoad(editor, entry, state, true); });
  }
  return openLoadedDocument(editor, values, state);
}

// The load of the command's text, its letter first; the parser sees the text after the letter.
// `literal`: the argument is a local path as it stands (an entry of a file list): no other form,
// and '*' and '?' are ordinary characters.
int runLoad(EditorHandle editor, const std::string& text, ExtensionState& state, bool literal) {
  MERLProfile settings(kApplicationSettings, kProfileFile, 0);
  const LoadCommand command = parseLoadCommand(text.empty() ? text : text.substr(1));
  LoadValues values;
  values.options = command.options;
  values.browse = command.options.browse;
  if (command.helpRequested) return showHelp(command.options);

  std::string argument = command.argument;
  if (!literal && argument.find("\\\\") != std::string::npos) {
    values.uncMarker = true;
    if (const auto member = networkPathMember(argument, aliasList())) {
      argument = *member;
      values.uncMarker = false;
    }
  }
  const auto bracket = literal ? std::nullopt : bracketName(argument);
  if (bracket && bracket->system != kLocalSystem) {
    if (const auto ended = resolveHostName(editor, *bracket, values)) return *ended;
  } else {
    values.system = kLocalSystem;
    values.workingName = bracket ? bracket->rest : argument;
    values.noName = values.workingName == kNoNameText;
    if (const auto refused = checkLocalName(values, literal)) return *refused;
  }
  if (values.options.event || values.options.focus) return showEventList(editor, values);
  return openOrFind(editor, values, state, literal, settings);
}

}  // namespace

int loadDocument(EditorHandle editor, const char* text, ExtensionState& state) {
  return runLoad(editor, text ? text : "", state, false);
}

}  // namespace merl::extension
