#include "request/services/daemon_path.h"

#include <atomic>

#include "request/ktxcreq.h"

namespace merl::request {

namespace {

constexpr std::uint16_t kTransportFailed = 133;

// Whether a server is daemon-served, the set-up of its alias and its connection record go to the
// daemon; the request transport fails until it is installed.
class DaemonStart final : public DaemonPath {
 public:
  int isVDEServer(const char* server) override { return IsVDEServer(server); }
  std::uint16_t connectXcb(const char* server) override { return VDEConnectXCB(server); }
  XCB* xcb(const char* server) override { return VDEXCB(server); }
  std::uint16_t sendRequest(ADECB*, const void*, std::uint16_t, const char*) override {
    return kTransportFailed;
  }
  std::uint16_t spaceRead(void*, int* length, ADECB*) override {
    if (length) *length = 0;
    return kTransportFailed;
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
