#include "request/services/daemon_path.h"

#include <atomic>

#include "request/ktxcreq.h"
#include "request/services/daemon_transport.h"

namespace merl::request {

namespace {

// Everything goes to the daemon.
class DaemonStart final : public DaemonPath {
 public:
  int isVDEServer(const char* server) override { return IsVDEServer(server); }
  std::uint16_t connectXcb(const char* server) override { return VDEConnectXCB(server); }
  XCB* xcb(const char* server) override { return VDEXCB(server); }
  std::uint16_t sendRequest(ADECB* adecb, const void* data, std::uint16_t length,
                            const char* option) override {
    return VSendRequest(adecb, data, length, option);
  }
  std::uint16_t spaceRead(void* buffer, int* length, ADECB* adecb) override {
    return VDESpaceRead(buffer, length, adecb);
  }
};

// Never destroyed: threads may still translate while the process ends.
DaemonPath& daemonStart() {
  static DaemonStart* const theDefault = new DaemonStart;
  return *theDefault;
}

std::atomic<DaemonPath*> current{nullptr};

}  // namespace

DaemonPath& daemonPath() {
  DaemonPath* path = current.load(std::memory_order_acquire);
  return path ? *path : daemonStart();
}

DaemonPath* setDaemonPath(DaemonPath* path) {
  return current.exchange(path, std::memory_order_acq_rel);
}

}  // namespace merl::request
