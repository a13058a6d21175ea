#include "request/services/daemon/daemon_path.h"

#include <atomic>
#include <cstdint>
#include <string>

#include "platform/ktxcglob/shared_data.h"
#include "request/ktxcreq.h"
#include "request/services/daemon/daemon_transport.h"
#include "request/streams/admin/active_servers.h"

namespace merl::request {

namespace {

// What the translation asks for every record of a stream: whether the server is daemon-served
// and its alias set up. The answers are kept per thread while the active-server table's
// generation stays (every change of an entry raises it), so that the records of a stream do not
// each search the table and look for the daemon. A daemon that ended since is noticed by the
// next request, which fails or starts it anew.
struct KnownServer {
  std::string name;
  std::uint32_t generation = 0;
  bool known = false;
  int served = 0;
  bool setUp = false;

  bool current(const char* server) const {
    return known && server != nullptr && name == server &&
           generation == merl::actTabGeneration();
  }
};
thread_local KnownServer knownServer;

// Everything goes to the daemon.
class DaemonStart final : public DaemonPath {
 public:
  int isVDEServer(const char* server) override {
    if (knownServer.current(server)) return knownServer.served;
    // Taken before the look-up: a change during it makes the answer stale at once.
    const std::uint32_t generation = merl::actTabGeneration();
    const int served = IsVDEServer(server);
    if (server != nullptr) knownServer = {server, generation, true, served, false};
    return served;
  }
  std::uint16_t connectXcb(const char* server) override {
    if (knownServer.current(server) && knownServer.setUp) return 0;
    const std::uint32_t generation = merl::actTabGeneration();
    const std::uint16_t rc = VDEConnectXCB(server);
    if (rc == 0 && knownServer.known && knownServer.generation == generation &&
        server != nullptr && knownServer.name == server)
      knownServer.setUp = true;
    return rc;
  }
  std::optional<XCB> xcb(const char* server) override {
    VDEInit(server, 0);
    return serverXcb(server);
  }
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
