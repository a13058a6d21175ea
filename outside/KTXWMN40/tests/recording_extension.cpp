// An editor extension for tests. The editor's transcript records its calls; it does what the
// command text after MERL says:
//   E command|parameter   runs the editor command (EditInvokeCommand) and returns its result
//   L n command|parameter the same on line n of the current document (lexGetElement)
//   P command             posts the command (EditPostCommand)
//   Q name                queries the parameter and shows "name value" or "(null)" with MSG
//   B text                shows a Yes/No message box and returns its answer
//   R n                   returns n
// Anything else (the set-up, C, V, H, ...) returns 0.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "outside/KTXWMN40/ktxwmn40.h"
#include "platform/ui/message_box.h"

namespace {

void* widened(std::uint32_t handle) {
  return reinterpret_cast<void*>(static_cast<std::uintptr_t>(handle));
}

int invoke(void* editor, long element, const std::string& words) {
  const std::size_t bar = words.find('|');
  const std::string command = words.substr(0, bar);
  const std::string parameter = bar == std::string::npos ? "" : words.substr(bar + 1);
  return EditInvokeCommand(editor, element, command.c_str(), parameter.c_str());
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int LScompCall(std::uint32_t handle,
                                                                 std::uint16_t reason,
                                                                 std::uint32_t, const char* text) {
  if (reason == 1 || reason == 3 || text == nullptr || text[0] == '\0' || text[1] != ' ') return 0;
  void* editor = widened(handle);
  const std::string rest = text + 2;
  switch (text[0]) {
    case 'E':
      return invoke(editor, 0, rest);
    case 'L': {
      // The editor's data holds the current document in its third 32-bit word.
      std::uint32_t document = 0;
      std::memcpy(&document, static_cast<const char*>(editor) + 8, sizeof document);
      const std::size_t blank = rest.find(' ');
      const long element = lexGetElement(document, std::atol(rest.substr(0, blank).c_str()));
      return invoke(editor, element, blank == std::string::npos ? "" : rest.substr(blank + 1));
    }
    case 'P':
      return EditPostCommand(editor, 0, rest.c_str());
    case 'Q': {
      char buffer[kEditParameterBufferSize];
      const char* value = EditQueryParameter(editor, 0, rest.c_str(), buffer);
      EditInvokeCommand(editor, 0, "MSG", value ? buffer : "(null)");
      return value ? 0 : 1;
    }
    case 'B': {
      merl::ui::MessageBox box;
      box.title = "Recording extension";
      box.text = rest;
      box.buttons = merl::ui::MessageBox::Buttons::kYesNo;
      box.defaultAnswer = merl::ui::BoxAnswer::kNo;
      return static_cast<int>(merl::ui::showMessageBox(box));
    }
    case 'R':
      return std::atoi(rest.c_str());
    default:
      return 0;
  }
}
