#pragma once
// Runs an editor script: command lines, run as typed, and directives:
//   @answer ok|cancel|yes|no [ID=text|on|off ...]  answers the next box or dialog (ID: a control
//                                                  id of the dialog, its text or check state)
//   @result N WORDS    the next command beginning with WORDS answers N without running
//   @popup, @submenu   the editor is about to show its pop-up menu or a submenu (runs
//                      POPUPINIT or SUBMENUINIT.)
//   @key F4            the key is pressed (runs ACTION.F4)
//   @line N            line N of the current document becomes the current line
//   @autosave          the current document is written to its AUTONAME file
//   @crash             the editor ends at once, closing nothing
//   @dump              the documents and menus go to the transcript
// While it lives, the runner answers the process's boxes and dialogs (platform/ui's modal user).

#include <deque>
#include <istream>
#include <mutex>
#include <string>

#include "outside/KTXWMN40/editor_api.h"

namespace merl::ui {
class FrameWindow;
}

namespace merl::editor {

class Editor;
class Transcript;

class MERL_EDITOR_API ScriptRunner {
 public:
  ScriptRunner(Editor& editor, Transcript* transcript);
  ~ScriptRunner();
  ScriptRunner(const ScriptRunner&) = delete;
  ScriptRunner& operator=(const ScriptRunner&) = delete;

  // Runs every line; false when "@crash" ended the script.
  bool run(std::istream& script);
  // Runs one line; false for "@crash".
  bool line(const std::string& text);

 private:
  void answer(ui::FrameWindow& window);
  Editor& editor_;
  Transcript* transcript_;
  std::mutex lock_;  // guards answers_: windows are answered on the GUI thread
  std::deque<std::string> answers_;
};

}  // namespace merl::editor
