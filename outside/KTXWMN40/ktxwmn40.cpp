// libKTXWMN40.so: the editor's interface over the process's one editor.

#include "outside/KTXWMN40/ktxwmn40.h"

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "outside/KTXWMN40/editor.h"
#include "platform/text/ansi_code_page.h"
#include "platform/text/blank_words.h"

using merl::editor::Editor;

namespace {

constexpr int kNotDone = 1;

// Copies `text` with its zero into the room, cut to fit.
void copyCut(const std::string& text, char* buffer, std::size_t room) {
  const std::size_t length = std::min(text.size(), room - 1);
  std::memcpy(buffer, text.data(), length);
  buffer[length] = '\0';
}

}  // namespace

extern "C" {

int EditInvokeCommand(void* editor, long element, const char* command, const char* parameter) {
  return Editor::instance().invoke(editor, element, command ? command : "",
                                   parameter ? parameter : "");
}

int EditPostCommand(void* editor, long element, const char* command) {
  if (editor == nullptr || command == nullptr) return kNotDone;
  Editor::instance().post(element, command);
  return 0;
}

char* EditQueryParameter(void* editor, long element, const char* name, char* buffer) {
  if (editor == nullptr || name == nullptr || buffer == nullptr) return nullptr;
  const auto value = Editor::instance().parameter(element, name);
  if (!value) return nullptr;
  const std::string prefix = std::string(name) + " ";
  copyCut(prefix + *value, buffer, kEditParameterBufferSize);
  return buffer + std::min(prefix.size(), std::strlen(buffer));
}

int EditQueryFileDataPtr(void* editor, void** data) {
  if (data == nullptr) return kNotDone;
  const merl::editor::Document* document = Editor::instance().documentOf(editor);
  *data = document ? document->fileData : nullptr;
  return document ? 0 : kNotDone;
}

int EditSetFileDataPtr(void* editor, void* data) {
  merl::editor::Document* document = Editor::instance().documentOf(editor);
  if (!document) return kNotDone;
  document->fileData = data;
  return 0;
}

std::uint32_t EditQueryCurrentView(void*) { return Editor::instance().currentView(); }

int EditIsDBCSSystem(void) {
  const std::uint32_t codePage = merl::ansiCodePage();
  return codePage == 932 || codePage == 936 || codePage == 949 || codePage == 950;
}

int EditSearchPath(const char* variable, const char* names, char* result, int size, int, int) {
  if (variable == nullptr || names == nullptr || result == nullptr || size <= 0) return kNotDone;
  const auto path = Editor::instance().parameter(0, std::string("PATH.") + variable);
  if (!path) return kNotDone;
  std::string found;
  for (const std::string& name : merl::blankSeparatedWords(names)) {
    std::string full;
    for (std::size_t at = 0; at <= path->size() && full.empty();) {
      const std::size_t end = std::min(path->find(':', at), path->size());
      const std::filesystem::path candidate =
          std::filesystem::path(path->substr(at, end - at)) / name;
      std::error_code error;
      if (end > at && std::filesystem::is_regular_file(candidate, error)) full = candidate;
      at = end + 1;
    }
    if (full.empty()) return kNotDone;
    found.append(found.empty() ? "" : " ").append(full);
  }
  if (found.empty() || found.size() >= static_cast<std::size_t>(size)) return kNotDone;
  copyCut(found, result, static_cast<std::size_t>(size));
  return 0;
}

int EditLockEdit(void* block, int) { return Editor::instance().lock(block, true) ? 0 : kNotDone; }

int EditUnlockEdit(void* block, int) {
  return Editor::instance().lock(block, false) ? 0 : kNotDone;
}

long lexGetElement(std::uint32_t document, long line) {
  return Editor::instance().element(document, line);
}

}  // extern "C"
