#pragma once
// The receiving end of window messages: a window that other processes (and other threads of
// this one) reach by its handle value.
//
// The thread that runs the window's loop is the window thread: it runs the handler for every
// message, one at a time. The messages of one sender thread to one window are handled in the
// order in which they were sent; those of different senders take turns. The window is reachable
// from its creation until it is destroyed; messages still waiting then are dropped, and the
// senders that wait for an answer are told so.
//
//   std::error_code ec;
//   auto window = merl::MessageWindow::create(handler, ec);
//   publish(window->handle());
//   window->run();   // until some handler calls window->quit()

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <system_error>

#include "platform/window_message/window_message.h"

namespace merl {

class MessageWindow {
 public:
  // Runs on the window thread for each message; its result is what the sender of a sent
  // message receives (ignored for posted ones). An exception leaves the loop to the caller of
  // run() or processMessages(); the sender of the message sees a receiver that went away.
  using Handler = std::function<std::int64_t(const WindowMessage&)>;

  // Creates a window with a handle value of its own (nonzero, below 2^31, unique among the
  // live windows of the user). On failure returns null and sets ec.
  static std::unique_ptr<MessageWindow> create(Handler handler, std::error_code& ec);

  MessageWindow(const MessageWindow&) = delete;
  MessageWindow& operator=(const MessageWindow&) = delete;
  // Destroys the window: it can no longer be reached, and waiting senders get an error.
  ~MessageWindow();

  std::uint32_t handle() const;

  // Handles messages on the calling thread until quit() is called.
  void run();

  // Handles the messages that have arrived, waiting at most `timeout` for the first one.
  // Returns false once quit() has been called.
  bool processMessages(std::chrono::milliseconds timeout);

  // A descriptor that polls readable whenever processMessages() has something to do: a message
  // or a connection has come, or quit() was called. For an event loop of another kind (a window
  // toolkit's) that runs on the window thread and calls processMessages() with a zero timeout
  // when it turns readable. Owned by the window; valid until it is destroyed.
  int readyFd() const;

  // Makes run() and processMessages() return once the message in hand (if any) is handled, and
  // return at once from then on. Callable from any thread, the handler included.
  void quit();

  struct State;  // opaque: the window's socket, queue and handler

 private:
  explicit MessageWindow(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

// The senders' connections that a window keeps between messages, at most. A sending thread keeps
// its connection for its later messages; a window that more threads reach lets the least recently
// used connections go, and their senders connect again for their next message.
inline constexpr std::size_t kWindowConnectionsKept = 64;

// Longest time sendWindowMessage() waits by default for the handler's result: long enough for a
// handler that itself waits on host work, short enough that a hung receiver is reported.
inline constexpr std::chrono::milliseconds kSendTimeout = std::chrono::minutes(10);

// Sends `message` to the window `handle` and waits until its handler has run, at most `timeout`.
// On success `result` is the handler's result. Errors: ENOENT no window of that handle exists,
// ECONNREFUSED its process has ended, ECONNRESET it went away before answering, ETIMEDOUT no
// answer in time.
//
// Both functions send on a connection that the calling thread keeps to the window for its later
// messages (a few windows at a time per thread; a forked child makes its own). A kept connection
// found closed (the window let it go, see kWindowConnectionsKept) is replaced and the message goes
// on the new one; a window closes a connection only once it has handled every record that got in,
// so that no message is lost or handled twice. After a send that timed out the connection is
// replaced too, so that a late answer is never taken for the next one's.
std::error_code sendWindowMessage(std::uint32_t handle, const WindowMessage& message,
                                  std::int64_t& result,
                                  std::chrono::milliseconds timeout = kSendTimeout);

// Queues `message` for the window `handle` and returns without waiting for the handler. While
// the window's queue is full it waits for room, at most kSendTimeout. Errors as for
// sendWindowMessage().
std::error_code postWindowMessage(std::uint32_t handle, const WindowMessage& message);

}  // namespace merl
