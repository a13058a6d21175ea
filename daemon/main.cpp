// The workstation daemon KTXCTCPD.

#include "daemon/daemon_main.h"
#include "daemon/daemon_process.h"

int main(int argc, char** argv) { merl::daemon::endDaemonProcess(TcpDaemonMain(argc, argv)); }
