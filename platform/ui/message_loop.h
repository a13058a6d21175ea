#pragma once
// The loop of a message window (platform/window_message) whose thread also owns frames of the
// window back end (tray_frame.h): one thread handles both, so that every handler of the window
// runs on it and may use the frames directly.
//
// With a back end that shows windows (Qt) and a display to show them on, that back end's event
// loop runs on the calling thread and handles the window's messages whenever some are waiting;
// headless, or without a display, the window's own loop runs.

#include <functional>

namespace merl {
class MessageWindow;
}

namespace merl::ui {

// Runs on the calling thread, which becomes the window thread, until the window's quit() has
// been called. `open` runs first, on that thread: it makes the window (and the frames it owns)
// and returns it, or null to end at once. What `open` or a message handler throws ends the loop
// and reaches the caller.
void runMessageLoop(const std::function<MessageWindow*()>& open);

}  // namespace merl::ui
