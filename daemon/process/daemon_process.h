#pragma once
// The end of the daemon process. Threads of the daemon are never joined and may be running, so
// the process ends without running static destructors: the passwords of the logon blocks it made
// are wiped and the blocks freed, standard output is flushed and the process leaves with _exit.

namespace merl::daemon {

// Ends the process with the status (-1 becomes 255).
[[noreturn]] void endDaemonProcess(int status);

}  // namespace merl::daemon
