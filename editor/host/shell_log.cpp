// The command-shell log document.

#include "editor/host/shell_log.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <vector>

#include "editor/extension_state.h"
#include "editor/messages/settings_messages.h"
#include "outside/KTXWMN40/ktxwmn40.h"
#include "platform/text/ascii_case.h"
#include "request/ktxcreq.h"
#include "utility/text/cmd_line.h"

namespace merl::extension {

namespace {

constexpr unsigned long kShellDocumentText = 1329;
constexpr std::size_t kSystemLength = 31;
constexpr int kFound = 0;
constexpr int kAlreadyThere = 3;
constexpr std::uint16_t kAnsweredYes = 3;

bool blank(const std::string& text) { return text.find_first_not_of(' ') == std::string::npos; }

// The words after the command letter's word.
std::vector<std::string> wordsOf(const char* text) {
  std::string rest = text ? text : "";
  const std::size_t end = rest.find(' ');
  rest = end == std::string::npos ? "" : rest.substr(end);
  CmdLine line(rest, 0);
  line.parse();
  std::vector<std::string> words;
  for (int n = 1; n <= line.numberOfFiles() && n <= 3; ++n) words.push_back(line.file(n));
  return words;
}

// Reads the log file line by line (a trailing "\r" dropped, a last line without "\n" counted),
// inserting each as a log line; then deletes the file.
void insertLogFile(EditorHandle editor, const std::string& path) {
  {
    std::ifstream file(path, std::ios::binary);
    for (std::string line; std::getline(file, line);) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      editorCommand(editor, "INSERT", line);
      editorCommand(editor, "SET CLASS", "DATA LOG");
      if (!line.empty()) editorCommand(editor, "FONTS", std::string(line.size(), 'L'));
    }
  }
  ::unlink(path.c_str());
}

}  // namespace

int shellLogDocument(EditorHandle editor, const char* text, ExtensionState& state) {
  const std::string name = "\"" + extensionText(kShellDocumentText) + "\"";
  const std::vector<std::string> words = wordsOf(text);
  const bool hasWords = !words.empty();
  int result = editorCommand(editor, hasWords ? "GODOC NOACT FIND" : "GODOC FIND", name);
  if (result < 0) return result;
  if (result != kFound && result != kAlreadyThere) {
    const std::string shown = editorParameter(editor, "WINDOWSHOW").value_or("");
    if (hasWords) editorCommand(editor, "SET WINDOWSHOW", "USER");
    result = editorCommand(editor, "LXKDIT LX", name + " /NFL /DT SHL");
    editorCommand(editor, "SET RECORDING", "OFF");
    editorCommand(editor, "SET GLOBAL.CMDSHELLDOCNUM",
                  editorParameter(editor, "DOCNUM").value_or(""));
    if (hasWords) editorCommand(editor, "SET WINDOWSHOW", shown);
  }
  if (!hasWords) {
    editorCommand(editor, "SSHOW", "");
  } else if (result == 0 || result == 1 || result == 3) {
    const std::string system = upperCased(words[0]).substr(0, kSystemLength);
    result = editorCommand(editor, "CMD H", system);
    state.currentSystem = system;
    if (result == 0 && words.size() == 2) {
      result = editorCommand(editor, "CMD E", words[1]);
    } else if (result == 0 && words.size() == 3) {
      const std::string command = blank(words[1]) ? "" : words[1];
      long prompt = 0;
      if (!command.empty()) {
        const long line = std::strtol(editorParameter(editor, "LINENUMBER").value_or("0").c_str(),
                                      nullptr, 10);
        const long document = std::strtol(
            editorParameter(editor, "DOCNUM").value_or("0").c_str(), nullptr, 10);
        prompt = lexGetElement(static_cast<std::uint32_t>(document), line);
      }
      if (!blank(words[2])) insertLogFile(editor, words[2]);
      editorCommand(editor, "CMD E", "");
      if (!command.empty()) {
        char buffer[kEditParameterBufferSize];
        const char* content = EditQueryParameter(editor, prompt, "CONTENT", buffer);
        const std::string old = content ? content : "";
        EditInvokeCommand(editor, prompt, "SET CONTENT", (old + command).c_str());
        EditInvokeCommand(editor, prompt, "SET CLASS", "DATA COMMAND");
        EditInvokeCommand(editor, prompt, "FONTS",
                          (std::string(old.size(), 'L') + std::string(command.size(), 'C')).c_str());
      }
    }
  }
  if (result == 3) editorCommand(editor, "MSG", " ");
  return result;
}

void showHostMessage(EditorHandle editor, const std::string& insert, std::uint16_t rc,
                     ExtensionState& state) {
  if (AdePutMessage(0, insert.c_str(), nullptr, rc) == kAnsweredYes)
    shellLogDocument(editor, "D", state);
}

}  // namespace merl::extension
