#include "daemon/process/daemon_process.h"

#include <unistd.h>

#include <cstdio>

#include "request/services/signon/logon_blocks.h"

namespace merl::daemon {

void endDaemonProcess(int status) {
  // The static destructors that would wipe them do not run.
  merl::request::wipeLogonBlocks();
  std::fflush(stdout);
  std::fflush(stderr);
  ::_exit(status);
}

}  // namespace merl::daemon
