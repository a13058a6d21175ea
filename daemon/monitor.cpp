#include "daemon/monitor.h"

#include <chrono>
#include <thread>

void TcpMonitorServers() {}

void TcpMonitorThread() {
  for (;;) {
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    TcpMonitorServers();
  }
}
