#include "daemon/process/daemon_process.h"

#include <unistd.h>

#include <cstdio>

namespace merl::daemon {

void endDaemonProcess(int status) {
  std::fflush(stdout);
  std::fflush(stderr);
  ::_exit(status);
}

}  // namespace merl::daemon
