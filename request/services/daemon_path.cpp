#include "request/services/daemon_path.h"

#include <atomic>

namespace merl::request {

namespace {

constexpr std::uint16_t kTransportFailed = 133;

// No server is daemon-served until the daemon transport is installed.
class NoDaemon final : public DaemonPath {
 public:
  int isVDEServer(const char*) override { return 0; }
  std::uint16_t connectXcb(const char*) override { return kTransportFailed; }
  XCB* xcb(const char*) override { return nullptr; }
  std::uint16_t sendRequest(ADECB*, const void*, std::uint16_t, const char*) override {
    return kTransportFailed;
  }
  std::uint16_t spaceRead(void*, int* length, ADECB*) override {
    if (length) *length = 0;
    return kTransportFailed;
  }
};

// Never destroyed: threads may still translate while the process ends.
DaemonPath& noDaemon() {
  static NoDaemon* const theDefault = new NoDaemon;
  return *theDefault;
}

std::atomic<DaemonPath*> current{nullptr};

}  // namespace

DaemonPath& daemonPath() {
  DaemonPath* path = current.load(std::memory_order_acquire);
  return path ? *path : noDaemon();
}

DaemonPath* setDaemonPath(DaemonPath* path) {
  return current.exchange(path, std::memory_order_acq_rel);
}

}  // namespace merl::request
