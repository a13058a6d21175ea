#pragma once
// The base of the dialog library's dialogs: a dialog window of platform/ui's window model that
// any thread may make, show modally and delete. The window lives on the GUI thread of the back
// end in use (headless without a display: the process's modal user answers it); every call is
// handed to that thread.
//
// A dialog ends with OK (the push button of id 1, or a modal user's answer 1) or with Cancel (any
// other ending). The answers a dialog offers are taken from its controls when it ends, so a
// modal user who sets controls and dismisses the window (an editor script's "@answer ok ID=text")
// answers it as fully as one who types and presses OK.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>

#include "outside/KTXOPEN/ktxopen_api.h"
#include "platform/ui/back_end.h"
#include "platform/ui/dialog_template.h"
#include "platform/ui/frame_window.h"

namespace merl::ktxopen {

// The parameter record a caller hands to each dialog (two fields it sets before each use). The
// dialogs here take it and do not use it.
struct DialogParms {
  std::uint8_t first = 0;
  std::uint32_t second = 0;
};

// Makes the next `count` dialogs fail to be made (their constructors throw std::bad_alloc, as a
// failed allocation does); 0 ends it. For tests of callers' "cannot be made" paths.
KTXOPEN_API void failDialogs(int count);

class KTXOPEN_API ModalDialog {
 public:
  static constexpr ui::ControlId kOk = 1;
  static constexpr ui::ControlId kCancel = 2;
  static constexpr ui::ControlId kButtons = 90;  // the row of push buttons

  // Deletes the window on its GUI thread.
  virtual ~ModalDialog();
  ModalDialog(const ModalDialog&) = delete;
  ModalDialog& operator=(const ModalDialog&) = delete;

  // Shows the dialog modally over its owner until it ends, and returns result(). Any thread;
  // a dialog can be shown again once it has ended.
  int showModally();
  // 1 when the dialog last ended with OK; 0 when it ended otherwise or was never shown.
  int result() const { return result_; }
  // The handle of the dialog's window.
  ui::Handle handle() const { return handle_; }
  // Brings the dialog's window to the front with the input focus.
  void setFocus() const;
  const std::string& title() const { return title_; }

 protected:
  // Makes the empty window over the window `owner` (0, or a handle that is no window of this
  // process: the desktop) with the title and the resource id, on the GUI thread; the derived
  // dialog fills it (onWindow). Throws std::bad_alloc when the dialog cannot be made (no memory,
  // no GUI thread to make it on, or failDialogs).
  ModalDialog(ui::Handle owner, std::string title, unsigned long resourceId);

  // Runs fn(window) on the window's GUI thread and returns what it returns.
  template <class Fn>
  auto onWindow(Fn&& fn) const {
    auto result = callOnGuiThread(guiBackend(), [&] { return fn(*window_); });
    if constexpr (std::is_same_v<decltype(result), bool>) {
      return;
    } else {
      return result ? std::move(*result) : decltype(fn(*window_)){};
    }
  }
  void setTitleText(std::string title);

  // The window's events (GUI thread). A push button other than OK and Cancel: true when acted on.
  virtual bool command(ui::FrameWindow& window, ui::ControlId id);
  virtual void controlChanged(ui::FrameWindow& window, ui::ControlId id);
  virtual void selectionChanged(ui::FrameWindow& window, ui::ControlId id);
  virtual bool itemEntered(ui::FrameWindow& window, ui::ControlId id);
  // The dialog has ended with the window's result: take the answers from its controls (GUI
  // thread).
  virtual void takeAnswers(const ui::FrameWindow& window, int windowResult);
  // Called on the thread that showed the dialog after each ending: true shows it again (a button
  // that acts and keeps the dialog up ends the window with a result of its own).
  virtual bool showAgain(int windowResult);
  // Called on the thread that showed the dialog once it has ended with OK.
  virtual void accepted();

 private:
  class Events;
  ui::Backend& guiBackend() const;

  std::unique_ptr<ui::GuiLease> lease_;
  std::unique_ptr<Events> events_;
  std::unique_ptr<ui::FrameWindow> window_;
  ui::Handle handle_ = 0;
  std::string title_;
  int result_ = 0;
};

// The text of a control of the window ("" when there is none) and its check state.
std::string controlText(const ui::FrameWindow& window, ui::ControlId id);
bool controlChecked(const ui::FrameWindow& window, ui::ControlId id);

}  // namespace merl::ktxopen
