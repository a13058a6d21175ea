#include "daemon/user_messages.h"

#include "daemon/daemon_main.h"
#include "daemon/daemon_window.h"

bool TcpUserMsgHandler::handleEvent(const merl::WindowMessage& event) {
  if (event.message != kDaemonQuit) return false;
  if (window_->closing()) return true;
  TcpRemoveTrayIcon();
  window_->close();
  TcpPostQuit();
  return true;
}
