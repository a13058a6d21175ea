// The editor's interface as the extension calls it.

#include "editor/editor_calls.h"

#include "outside/KTXWMN40/ktxwmn40.h"

namespace merl::extension {

EditorHandle editorHandle(std::uint32_t handle) {
  return reinterpret_cast<EditorHandle>(static_cast<std::uintptr_t>(handle));
}

int editorCommand(EditorHandle editor, const std::string& command, const std::string& parameter) {
  return EditInvokeCommand(editor, 0, command.c_str(), parameter.c_str());
}

std::optional<std::string> editorParameter(EditorHandle editor, const std::string& name) {
  char buffer[kEditParameterBufferSize];
  const char* value = EditQueryParameter(editor, 0, name.c_str(), buffer);
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

DocumentInfo* currentDocumentInfo(EditorHandle editor) {
  void* data = nullptr;
  if (EditQueryFileDataPtr(editor, &data) != 0) return nullptr;
  return static_cast<DocumentInfo*>(data);
}

}  // namespace merl::extension
