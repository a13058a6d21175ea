#pragma once
// Window messages between processes: the stand-in for a window that other processes reach by a
// published 32-bit handle value.
//
// The window (message_window.h) listens on a Unix-domain socket in the named-object directory
// whose name is derived from its handle (both ends reach it through the folder they hold open),
// under a claim on that name that the window holds while it lives (named_socket_guard.h): the
// socket of a window whose process died goes with the clean-up of that process's named objects. A
// sending thread keeps one connection to the window and writes each message on it as one record. A
// sent message waits for the handler's result, which comes back on the same connection; a posted
// message is handed over and the poster goes on.

#include <cstdint>
#include <string>

namespace merl {

struct WindowMessage {
  std::uint32_t message = 0;
  std::uint64_t param1 = 0;
  std::uint64_t param2 = 0;
};

// The file name of the socket of the window with `handle` in the named-object directory. It
// starts with a dot, which no named object's file name does.
std::string windowSocketName(std::uint32_t handle);

}  // namespace merl
