// The F4 key.

#include "editor/commands/f4_action.h"

#include <algorithm>
#include <string>

#include "editor/extension_state.h"
#include "platform/text/ascii_case.h"

namespace merl::extension {

namespace {

constexpr char kShellProfile[] = "SHL";
constexpr char kLocal[] = "LOCAL";

}  // namespace

int f4Action(EditorHandle editor, const ExtensionState& state) {
  if (editorParameter(editor, "PROFILE").value_or("") == kShellProfile) return 0;
  std::string fonts = upperCased(editorParameter(editor, "FONTS").value_or(""));
  const bool marked = fonts.find('!') != std::string::npos;
  std::replace(fonts.begin(), fonts.end(), '!', 'C');
  const std::size_t first = fonts.find('C');
  const std::string content = editorParameter(editor, "CONTENT").value_or("");
  std::string command;
  // The fonts may run past the line's text: only the text's own characters are taken.
  if (first != std::string::npos && first < content.size()) {
    const std::size_t last = std::min(fonts.rfind('C') + 1, content.size());
    command = content.substr(first, last - first);
  }
  if (state.currentSystem != kLocal && !command.starts_with('?')) command.insert(0, "?");
  if (marked && first != std::string::npos) {
    editorCommand(editor, "SET CONTENT", content.substr(0, std::min(first, content.size())));
    editorCommand(editor, "SET FONTS", fonts.substr(0, first));
  }
  editorCommand(editor, "CMD E", command);
  return 0;
}

}  // namespace merl::extension
