#pragma once
// The back ends that show windows: headless (nothing is shown: a modal window is closed at once,
// a message box is printed to standard error with its default answer) and Qt 6 Widgets, which
// lives in a library of its own (libmerl_ui_qt.so, loaded by name) so that nothing else links
// Qt.
//
// The back end is chosen once per process from the environment: MERL_UI=headless or MERL_UI=qt;
// unset, Qt when DISPLAY or WAYLAND_DISPLAY is set, else headless. When the Qt back end cannot be
// loaded, the headless one is used (standard error says why).

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/ui/gui_thread.h"
#include "platform/ui/ui_api.h"

namespace merl::ui {

class View;
class FrameWindow;
class TrayFrame;

// A descriptor that a back end's event loop watches (Backend::watchReadable); the watch ends when
// the object goes.
class MERL_UI_API ReadableWatch {
 public:
  virtual ~ReadableWatch();
};

class MERL_UI_API Backend {
 public:
  virtual ~Backend();
  virtual const char* name() const = 0;
  // Makes the view of a window being made (GUI thread).
  virtual std::unique_ptr<View> createView(FrameWindow& window) = 0;
  // Makes the frame of the message window `owner` for a program in the notification area
  // (tray_frame.h), with the title, hidden. Used on the owner's thread: where that is not the
  // back end's GUI thread, or the back end has no notification area of its own, the frame is the
  // headless back end's.
  virtual std::unique_ptr<TrayFrame> createTrayFrame(std::uint32_t owner,
                                                     const std::string& title);
  // Calls `readable` on the GUI thread, from its event loop, whenever `fd` polls readable, until
  // the watch is destroyed (also from within `readable`). Called on the GUI thread. Null when
  // the back end's loop watches no descriptors (headless).
  virtual std::unique_ptr<ReadableWatch> watchReadable(int fd, std::function<void()> readable);
  virtual GuiThreadHost& guiThread() = 0;
  // True when the calling thread runs an event loop of this back end that the back end did not
  // start (an application of the process's own that uses the same toolkit).
  virtual bool ownsCallingThread() const { return false; }
};

enum class BackendChoice { kHeadless, kQt };
// The rule above, from the values of MERL_UI, DISPLAY and WAYLAND_DISPLAY (null when unset). An
// unknown MERL_UI value is taken as unset.
MERL_UI_API BackendChoice chooseBackend(const char* merlUi, const char* display,
                                        const char* waylandDisplay);

// The back end in use: the one a test put in place (ScopedBackend), else the one chosen.
MERL_UI_API Backend& currentBackend();
MERL_UI_API Backend& headlessBackend();
// The Qt back end, loaded at the first call; null when it cannot be loaded (standard error says
// why, once).
MERL_UI_API Backend* qtBackend();

// The Qt back end when it has been loaded, else null; never loads it.
MERL_UI_API Backend* loadedQtBackend();

// Puts a back end in place for the life of the object (tests).
class MERL_UI_API ScopedBackend {
 public:
  explicit ScopedBackend(Backend& backend);
  ~ScopedBackend();
  ScopedBackend(const ScopedBackend&) = delete;
  ScopedBackend& operator=(const ScopedBackend&) = delete;

 private:
  Backend* previous_;
};

// Runs fn on the current back end's GUI thread (see callOnGuiThread in gui_thread.h).
template <class Fn>
auto callOnGuiThread(Fn&& fn) {
  return callOnGuiThread(currentBackend(), std::forward<Fn>(fn));
}

// Runs fn, which shows modal windows, on the current back end's GUI thread; where that back end
// cannot have one (no display to open) or loses it, on the headless back end's, as without a
// display. Empty only when neither could run it.
template <class Fn>
auto showModal(Fn&& fn) {
  auto result = callOnGuiThread(currentBackend(), fn);
  if (!result && &currentBackend() != &headlessBackend())
    result = callOnGuiThread(headlessBackend(), fn);
  return result;
}

// A lease on the current back end's GUI thread; where that back end cannot have one (no display
// to open), on the headless back end's. For windows that stay up while work goes on.
MERL_UI_API std::unique_ptr<GuiLease> leaseGuiThread();

// A user who answers modal windows, for tests: called on the GUI thread each time a modal window
// (a dialog or a message box) has come up, it acts on the window (through its widgets or its
// model) and usually dismisses it. Null: nobody answers.
using ModalUser = std::function<void(FrameWindow& window)>;
MERL_UI_API void setModalUser(ModalUser user);
// Back ends: lets the user act on a modal window that has come up; false when there is none.
MERL_UI_API bool actAsModalUser(FrameWindow& window);

// The exported function of the Qt back end's library: its one back end.
inline constexpr char kQtBackendLibrary[] = "merl_ui_qt";
inline constexpr char kQtBackendSymbol[] = "merlUiQtBackend";
using QtBackendFunction = Backend* (*)();

}  // namespace merl::ui
