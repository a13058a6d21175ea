#include "daemon/daemon_config.h"

TcpDaemonConfig tcpDaemonConfig;
