#pragma once
// The windows of this process, so that a send from a window's own thread can run its handler
// directly: queued through the socket, it would wait for a loop that is busy with the sender.

#include <cstdint>

#include "platform/window_message/message_window.h"

namespace merl::window_registry {

// The handler of the window `handle` when that window belongs to this process and the calling
// thread is the one that runs its loop; else null.
const MessageWindow::Handler* handlerOnThisThread(std::uint32_t handle);

}  // namespace merl::window_registry
