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
//   5009 DAEMON_CONNECT_XCB_VDE   queues the set-up (SrvAliasSetup) of the alias of the alias
//                                 block on the alias's thread; the sender waits for the alias's
//                                 busy marker to go and reads the outcome from the alias's XCB.
//   5010 DAEMON_SEND_REQUEST_VDE  copies the request block and queues a request worker with the
//                                 copy on the alias's thread.
//   5013 DAEMON_QTQGRDC           opens the block "/SHAREMEM/QTQGRDC/" + parameter 1 and releases
//                                 it; nothing else.
//   5015 DAEMON_SEND_PUT_VDE      queues an upload worker on the alias's thread with the daemon's
//                                 view of the put block.
// Every other message is left to the window's default processing, which ignores it.
//
// The window thread only queues, and answers at once: each alias has a thread of its own that
// runs its set-ups and workers one after another (alias_threads.h), so a host call that takes
// long holds up only the later work of its alias, never another alias, the tray menu or a quit.
// Before it queues, the window thread names the thread object in the XCB's aliasThread and sets
// the XCB's workerBusy byte (requests only; it stays set until the worker of the alias's last
// request taken has ended); the thread object's DaemonBusyMarker marks work while the alias has
// work. The handler keeps its views of the request and put blocks from one message of a thread to
// the next (thread_block_views.h).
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

#include "daemon/window/thread_block_views.h"
#include "platform/window_message/window_message.h"

class TcpDaemonWindow;

class TcpUserMsgHandler {
 public:
  explicit TcpUserMsgHandler(TcpDaemonWindow* window) : window_(window) {}
  // True for DAEMON_QUIT only: every other message, acted on or not, is not handled.
  bool handleEvent(const merl::WindowMessage& event);

 private:
  TcpDaemonWindow* window_;
  merl::daemon::ThreadBlockViews threadBlocks_;  // of the request and put blocks
};
