#pragma once
// The daemon window's user messages from other processes, handled on the window thread.
//
//   5007 DAEMON_QUIT   posted by TcpPostQuit: removes the tray icon, closes the window (which
//                      ends the daemon) and passes the quit on to the published daemon. A quit
//                      that reaches a window already closing does nothing more, so that the two
//                      cannot keep each other going.
// Every other message is left to the window's default processing, which ignores it.

#include <cstdint>

#include "platform/window_message/window_message.h"

class TcpDaemonWindow;

inline constexpr std::uint32_t kDaemonQuit = 5007;

class TcpUserMsgHandler {
 public:
  explicit TcpUserMsgHandler(TcpDaemonWindow* window) : window_(window) {}
  // True for DAEMON_QUIT only.
  bool handleEvent(const merl::WindowMessage& event);

 private:
  TcpDaemonWindow* window_;
};
