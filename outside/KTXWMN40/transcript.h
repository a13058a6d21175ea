#pragma once
// The transcript of an editor run: one JSON object per line, for each command (with its element,
// parameter, result and nesting), each call of the extension, each progress text, each box or
// dialog with its answer, and each document dumped.

#include <cstdio>
#include <string>
#include <string_view>

#include "outside/KTXWMN40/editor_api.h"

namespace merl::editor {

struct Document;
class Menus;

// `text` as a JSON string, quotes included; bytes outside printable ASCII are escaped.
MERL_EDITOR_API std::string jsonString(std::string_view text);

class MERL_EDITOR_API Transcript {
 public:
  // Appends to the file (created when missing); a transcript that cannot be opened writes
  // nothing.
  explicit Transcript(const std::string& path);
  ~Transcript();
  Transcript(const Transcript&) = delete;
  Transcript& operator=(const Transcript&) = delete;

  // `scripted`: the answer came from the script, the command did not run.
  void command(std::string_view command, std::string_view parameter, long element, int result,
               int nesting, bool scripted);
  void extensionCall(unsigned reason, std::string_view text, int result, int nesting);
  void progress(std::string_view text);
  // A message box (its text) or a dialog (its resource id) and how it was answered (empty: not
  // answered by the script).
  void window(std::string_view kind, std::string_view title, std::string_view text,
              unsigned long resource, std::string_view answer);
  void document(const Document& document, bool current);
  void menus(const Menus& menus);
  void note(std::string_view key, std::string_view text);

 private:
  void line(const std::string& object);
  std::FILE* file_ = nullptr;
};

}  // namespace merl::editor
