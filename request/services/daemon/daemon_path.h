#pragma once
// The calls by which the daemon-path functions reach a daemon-served server: whether a server is
// daemon-served, the set-up of its alias, its connection record, and the request transport.
//
// One implementation is current for the whole process. The default asks the daemon (IsVDEServer,
// VDEConnectXCB, the connection record) and carries requests through the daemon transport (VSendRequest,
// VDESpaceRead). Installing another (a test's) changes what every thread sees from its next call
// on.

#include <cstdint>
#include <optional>
#include <type_traits>

#include "common/active_server_table.h"
#include "request/export_frame.h"

struct ADECB;

namespace merl::request {

class DaemonPath {
 public:
  virtual ~DaemonPath() = default;
  // Nonzero when the daemon serves the server.
  virtual int isVDEServer(const char* server) = 0;
  // 0 once the server's alias is set up; else the set-up's failure code (its setupState, or 133).
  virtual std::uint16_t connectXcb(const char* server) = 0;
  // A copy of the server's connection record, taken under the active-server table's lock; none
  // when the server is not active.
  virtual std::optional<XCB> xcb(const char* server) = 0;
  // Sends one request (or adds one record to an upload) of `length` bytes for the stream.
  virtual std::uint16_t sendRequest(ADECB* adecb, const void* data, std::uint16_t length,
                                    const char* option) = 0;
  // Delivers the next reply record into buffer: *length is its room on entry and the record's
  // length on return.
  virtual std::uint16_t spaceRead(void* buffer, int* length, ADECB* adecb) = 0;
};

// The current implementation.
DaemonPath& daemonPath();

// True when the daemon serves `server`: a VDE function then goes through the daemon, and for any
// other server (or none) calls its classic variant.
inline bool daemonServes(const char* server) {
  return server != nullptr && daemonPath().isVDEServer(server) != 0;
}

// The frame of a VDE export (see runExport): `daemon()` when the daemon serves `server`, else
// `classic()`, the call of its classic variant.
template <class Classic, class Daemon, class Result = std::invoke_result_t<Daemon&>>
Result runPairExport(const char* function, std::type_identity_t<Result> failed,
                     std::type_identity_t<Result> noMemory, const char* server, Classic&& classic,
                     Daemon&& daemon) noexcept {
  return runExport(function, failed, noMemory, [&]() -> Result {
    if (!daemonServes(server)) return classic();
    return daemon();
  });
}

// Makes `path` current (it must outlive its time as current); null restores the default. The
// previous one, or null for the default, is returned.
DaemonPath* setDaemonPath(DaemonPath* path);

}  // namespace merl::request
