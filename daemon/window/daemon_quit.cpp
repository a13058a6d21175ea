#include "daemon/window/daemon_quit.h"

#include <string>

#include "daemon/window/handle_block.h"
#include "platform/window_message/message_window.h"

void TcpPostQuit() {
  const std::string text = merl::daemon::handleBlockText(merl::daemon::kUniqueHandleBlock);
  for (const std::uint32_t handle : merl::daemon::handlesOf(text))
    merl::postWindowMessage(handle, {kDaemonQuit, 0, 0});
}
