#pragma once
// The daemon window's user messages from other processes, handled on the window thread. The
// first parameter of 5009, 5010 and 5015 is the sender's thread id, which names the block the
// sender filled just before: "/SHAREMEM/" + the id in decimal (common/daemon_blocks.h). Their
// senders wait until the handler returns, so what the handler needs of a block is copied or
// taken over before it returns.
//
//   5007 DAEMON_QUIT              posted by TcpPostQuit: removes the tray icon, closes the window
//                                 (which ends the daemon) and passes the quit on to the published
//                                 daemon. A quit that reaches a window already closing does
//                                 nothing more, so that the two cannot keep each other going.
//   5009 DAEMON_CONNECT_XCB_VDE   sets the alias of the alias block up (SrvAliasSetup) while the
//                                 sender waits; it reads the outcome from the alias's XCB.
//   5010 DAEMON_SEND_REQUEST_VDE  copies the request block and starts a request worker with the
//                                 copy on the alias's thread object.
//   5013 DAEMON_QTQGRDC           opens the block "/SHAREMEM/QTQGRDC/" + parameter 1 and releases
//                                 it; nothing else.
//   5015 DAEMON_SEND_PUT_VDE      starts an upload worker on the alias's thread object with the
//                                 daemon's view of the put block.
// Every other message is left to the window's default processing, which ignores it.
//
// One worker at a time per alias: before it starts a worker the window thread waits, testing
// every 100 ms, until the alias's previous worker has ended; other messages wait meanwhile. It
// then names the thread object in the XCB's aliasThread, makes the DaemonBusyMarker, sets the
// XCB's workerBusy byte (requests only) and starts the worker. Workers for different aliases run
// side by side.
//
// Failures are log lines (log_line.h). A failure while the sender still waits (a block that
// does not hold what its fields promise, no memory, no marker or thread) marks the alias failed
// with 13, which the sender reads from the XCB after the send. A request for an alias that is
// not active, or one whose sender's upload for the alias failed (upload_failures.h: the mark
// goes, the alias's setupState is 133), starts nothing; when it is the first send of a request
// whose answer comes back in the requester's reply block, the reply block gets the failure
// record (reply_block.h) so that the requester does not wait for ever. So does a refused request
// block that still holds its option. A put that starts no worker marks the sender's upload
// failed.

#include <cstdint>

#include "platform/window_message/window_message.h"

class TcpDaemonWindow;

inline constexpr std::uint32_t kDaemonQuit = 5007;

class TcpUserMsgHandler {
 public:
  explicit TcpUserMsgHandler(TcpDaemonWindow* window) : window_(window) {}
  // True for DAEMON_QUIT only: every other message, acted on or not, is not handled.
  bool handleEvent(const merl::WindowMessage& event);

 private:
  TcpDaemonWindow* window_;
};
