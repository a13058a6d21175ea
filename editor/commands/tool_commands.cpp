// The commands that start tools and programs.

#include "editor/commands/tool_commands.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>

#include "editor/command_text.h"
#include "editor/document/document_helpers.h"
#include "editor/document/document_info.h"
#include "editor/messages/menus.h"
#include "outside/KTXUTL32/ktxutl32.h"
#include "platform/text/ascii_case.h"
#include "platform/process/process_spawn.h"
#include "utility/environment/util_env.h"
#include "utility/environment/util_process.h"
#include "utility/environment/util_url.h"

namespace merl::extension {

namespace {

constexpr char kBuildTool[] = "KTXLGEN";
constexpr char kDebugger[] = "MERLDBG2";
constexpr char kDesigner[] = "MERLDSU";
constexpr char kHelpViewer[] = "DOCVU";
constexpr char kCommDaemon[] = "KTXCSVRD";
constexpr std::size_t kDebuggerArgumentsRoom = 259;
constexpr std::size_t kHostNameRoom = 11;
constexpr std::size_t kInstallDirRoom = 4096;

bool isJava(const DocumentInfo& info) { return equalsIgnoringAsciiCase(info.sourceType, "JAVA"); }

bool endsWithIgnoringCase(const std::string& text, std::string_view end) {
  return text.size() >= end.size() &&
         equalsIgnoringAsciiCase(std::string_view(text).substr(text.size() - end.size()), end);
}

// The build tool's name of a local Java source for the commands that make or run its class:
// "<>" and the class file's path, rewritten from the path itself, so that a path with a blank
// ends in ".java" too.
std::string classFileName(const DocumentInfo& info) {
  std::string name = documentDisplayName(info, false);
  if (const std::size_t colon = name.find(':'); colon != std::string::npos)
    name.erase(0, colon + 1);
  std::replace(name.begin(), name.end(), '\\', '/');
  if (endsWithIgnoringCase(name, ".java")) name.replace(name.size() - 5, 5, ".class");
  return "<>" + name;
}

// The arguments whose text, joined by blanks, fits the room: the one where the room ends is cut,
// later ones are dropped.
std::vector<std::string> withinRoom(const std::vector<std::string>& arguments, std::size_t room) {
  std::vector<std::string> kept;
  for (const std::string& argument : arguments) {
    const std::size_t blank = kept.empty() ? 0 : 1;
    if (room <= blank) break;
    room -= blank;
    kept.push_back(argument.substr(0, room));
    room -= kept.back().size();
  }
  return kept;
}

// 1 when the program could not be started, else 0.
int started(const char* program, const std::vector<std::string>& arguments) {
  return UtilStartProcess(program, arguments) == 0 ? 0 : 1;
}

}  // namespace

std::vector<std::string> buildToolArguments(const DocumentInfo& info, char command) {
  const bool java = isJava(info);
  const bool makesOrRuns = command >= '5' && command <= '8';
  std::vector<std::string> arguments = {
      java && !info.host() && makesOrRuns ? classFileName(info) : documentDisplayName(info, false)};
  if (!info.sourceType.empty()) arguments.insert(arguments.end(), {"/ST", info.sourceType});
  if (command == '3' || command == '6' || command == '8')
    arguments.insert(arguments.end(), {"/P", "N"});
  if (command == '5' || command == '6')
    arguments.insert(arguments.end(), {"/A", java ? "CRTJVAPGM" : "CRTPGM"});
  if (command == '7' || command == '8')
    arguments.insert(arguments.end(), {"/A", java ? "RUNJVA" : "UPDPGM"});
  return arguments;
}

std::vector<std::string> debuggerArguments(const DocumentInfo& info, char command,
                                           const std::vector<std::string>& aliases) {
  const std::string prompt = command == '4' ? "Y" : "N";
  std::vector<std::string> arguments = {"/PROMPT", "Y"};
  if (info.host()) {
    std::array<char, kHostNameRoom> library{}, file{}, member{};
    // A member text that does not split leaves no names, not what the check left behind.
    if (UtilVfyOS6NativeFileSpec(info.system.c_str(), info.member.c_str(), library.data(),
                                 file.data(), member.data(), 1, 0) != 0)
      library = file = member = {};
    const auto text = [](const std::array<char, kHostNameRoom>& name) {
      return std::string(name.data(), strnlen(name.data(), name.size()));
    };
    arguments = {"/SRV", info.system,  "/LIB",    text(library),
                 "/MBR", text(member), "/PROMPT", prompt};
  } else if (isJava(info)) {
    const std::string fileName = info.localPath.substr(info.localPath.rfind('/') + 1);
    const std::size_t stop = fileName.rfind('.');
    if (stop != std::string::npos && aliases.size() > 1)
      arguments = {"/SRV", aliases[1], "/CLASS", fileName.substr(0, stop), "/PROMPT", prompt};
  }
  return withinRoom(arguments, kDebuggerArgumentsRoom);
}

int startDdsDesigner(EditorHandle editor) {
  const DocumentInfo* info = currentDocumentInfo(editor);
  if (info == nullptr) return 0;
  // Quitting the document frees its record: the name is taken before.
  const std::string name = documentDisplayName(*info, false);
  editorCommand(editor, "QUIT", "");
  (void)UtilStartProcess(kDesigner, std::vector<std::string>{name});
  return 0;
}

int startDebugger(EditorHandle editor, const char* text) {
  const DocumentInfo* info = currentDocumentInfo(editor);
  if (info == nullptr) return 0;
  // Only a local Java file asks for the alias list.
  const bool needsAliases = !info->host() && isJava(*info);
  const std::vector<std::string> aliases = needsAliases ? aliasList() : std::vector<std::string>{};
  return started(kDebugger, debuggerArguments(*info, text[0], aliases));
}

int startBuildTool(EditorHandle editor, const char* text) {
  const DocumentInfo* info = currentDocumentInfo(editor);
  if (info == nullptr) return 0;
  return started(kBuildTool, buildToolArguments(*info, text[0]));
}

int startCommDaemon() {
  (void)spawnDetached({kCommDaemon}, std::nullopt);
  return 0;
}

int startProgram(const char* text) {
  std::string commandLine = withoutLetter(text);
  // A number alone names its program by the number's plain decimal text.
  if (!commandLine.empty() && commandLine.find_first_not_of("0123456789") == std::string::npos)
    commandLine.erase(0, std::min(commandLine.find_first_not_of('0'), commandLine.size() - 1));
  (void)UtilStartProcess(commandLine, "");
  return 0;
}

int startHelpViewer(const char* text) {
  (void)UtilStartProcess(kHelpViewer, withoutLetter(text));
  return 0;
}

int showWebPage(const char* text) {
  const std::string page = withoutLetter(text);
  if (page.empty()) {
    UtilShowURL(1);
  } else if (page.find('/') != std::string::npos || std::count(page.begin(), page.end(), '.') > 1 ||
             (page.size() > 1 && page[1] == ':')) {
    UtilShowURL(page);
  } else {
    std::array<char, kInstallDirRoom> installation{};
    UtilGetEnv("MERLINIDIR", installation.data(), static_cast<unsigned short>(installation.size()));
    UtilShowURL(std::string(installation.data()) + "/" + page);
  }
  return 0;
}

}  // namespace merl::extension
