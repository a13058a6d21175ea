#pragma once
// The editor's interface (libKTXWMN40.so) as the extension's commands call it: with the editor
// handle that LScompCall received, widened to the pointer the interface takes.

#include <cstdint>
#include <optional>
#include <string>

namespace merl::extension {

struct DocumentInfo;

using EditorHandle = void*;

// The pointer form of the 32-bit handle the editor hands to LScompCall.
EditorHandle editorHandle(std::uint32_t handle);

// Runs the editor command made of `command`, a blank and `parameter` on the current line; the
// editor's result (0: done).
int editorCommand(EditorHandle editor, const std::string& command, const std::string& parameter);
// The value of an editor parameter; nothing when the editor does not know it.
std::optional<std::string> editorParameter(EditorHandle editor, const std::string& name);
// The record attached to the current document; null when it has none (a document the editor
// opened by itself) or there is no document.
DocumentInfo* currentDocumentInfo(EditorHandle editor);

}  // namespace merl::extension
