#pragma once
// The stand-in programmer's editor: one per process. It holds documents of lines, the editor's
// settings and menus, runs its command language (editor_commands.cpp) and hands commands that
// begin with MERL to its extension. libKTXWMN40.so offers it to extensions; MERLEDIT drives it.

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "outside/KTXWMN40/document.h"
#include "outside/KTXWMN40/editor_api.h"
#include "outside/KTXWMN40/menus.h"

namespace merl::ui {
class FrameWindow;
class GuiLease;
}  // namespace merl::ui

namespace merl::editor {

class Transcript;

// The extension's entry: (editor handle, reason, value, command text) -> result.
using Extension =
    std::function<int(std::uint32_t handle, std::uint16_t reason, std::uint32_t, const char*)>;

// Results of the editor's commands.
inline constexpr int kDone = 0;
inline constexpr int kNotFound = 1;  // GODOC: no document of that name
inline constexpr int kFailed = -1;   // a file could not be read or written, no document
inline constexpr int kRefused = -2;  // the document is locked, or has no file name
inline constexpr int kUnknownCommand = -3;

// The editor's data that a handle addresses: its third 32-bit word names a document.
inline constexpr std::size_t kDocumentBlockSize = 24;

class MERL_EDITOR_API Editor {
 public:
  static Editor& instance();
  Editor(const Editor&) = delete;
  Editor& operator=(const Editor&) = delete;

  // The editor's own handle, the 32-bit value given to the extension; widened, it addresses the
  // editor's data.
  std::uint32_t handle() const;
  void* handleAddress() const { return data_; }

  void setExtension(Extension extension) { extension_ = std::move(extension); }
  // Calls the extension with a reason other than a command (set-up 1, end 3).
  int callExtension(std::uint16_t reason);
  void setTranscript(Transcript* transcript) { transcript_ = transcript; }
  Transcript* transcript() const { return transcript_; }
  // The next command whose text begins with `words` (ignoring case) answers `result` unrun.
  void answerNext(std::string words, int result);

  // EditInvokeCommand: runs command + " " + parameter. `handle` is the editor's or a document
  // block; null fails.
  int invoke(void* handle, long element, const std::string& command, const std::string& parameter);
  // Runs one command line as typed (a script line, a menu action). Once the outermost command
  // has ended, the posted commands run.
  int run(const std::string& text);
  void post(long element, std::string command);
  // A parameter's value; nothing when it is unknown.
  std::optional<std::string> parameter(long element, const std::string& name) const;
  // The document a handle addresses: a filled document block's, else the current one; null
  // when none.
  Document* documentOf(void* handle);
  // EditLockEdit / EditUnlockEdit: false when the block names no open document.
  bool lock(void* block, bool locked);
  long element(std::uint32_t document, long line) const;
  // The current view's frame window's handle (made at the first call).
  std::uint32_t currentView();

  Document* current() { return current_; }
  const std::vector<std::unique_ptr<Document>>& documents() const { return documents_; }
  const Menus& menus() const { return menus_; }
  const std::map<std::string, std::string>& settings() const { return settings_; }
  // Makes line `line` (1 is the first) of the current document current; false when none.
  bool setCurrentLine(long line);
  // Writes the current document to its AUTONAME file; false when that fails or there is none.
  bool writeAutosave();
  // Closes every document as QUIT does (the extension's "C" first), the current one first.
  void closeAll();
  // Destroys the current view's window.
  void closeView();
  // Forgets every document, setting, menu and queued command, and the view (tests).
  void reset();

 private:
  friend class CommandRun;  // runs the verbs of the command language (editor_commands.cpp)

  Editor();
  // Runs `text`, recorded as command and parameter.
  int execute(void* handle, long element, const std::string& command, const std::string& parameter,
              const std::string& text);
  int dispatch(long element, const std::string& text, std::uint8_t* block);
  int callMerl(const std::string& text);
  void runPosted();
  Document& open(std::string name);
  void close(Document& document);
  void makeCurrent(Document* document);
  // The document and line an element names (0: the current line); null when none.
  Line* lineOf(long element, Document** document = nullptr);

  std::uint8_t* data_;  // kDocumentBlockSize bytes below 4 GiB: the handle widened
  Extension extension_;
  Transcript* transcript_ = nullptr;
  std::vector<std::pair<std::string, int>> scriptedResults_;
  std::vector<std::unique_ptr<Document>> documents_;
  Document* current_ = nullptr;
  std::map<std::string, std::string> settings_;
  Menus menus_;
  std::deque<std::pair<long, std::string>> posted_;
  int nesting_ = 0;         // commands running now
  int extensionDepth_ = 0;  // calls of the extension running now
  std::uint32_t nextDocument_ = 1;
  long nextElement_ = 1;
  std::unique_ptr<ui::GuiLease> viewLease_;
  ui::FrameWindow* view_ = nullptr;
};

}  // namespace merl::editor
