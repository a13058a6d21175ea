// Feeds arbitrary records to a host-server session of each server, as the server loop would:
// whatever arrives, the session must answer, refuse it as malformed, or end the session, and
// never read outside the record.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "hostsim/fault_plan.h"
#include "hostsim/host_model.h"
#include "hostsim/host_programs.h"
#include "hostsim/host_server_session.h"
#include "hostsim/record_reader.h"
#include "hostsim/sim_log.h"
#include "platform/base/byte_order.h"

namespace {

struct Host {
  merl::hostsim::HostModel model;
  merl::hostsim::HostPrograms programs;
  merl::hostsim::FaultPlan faults;
  merl::hostsim::SimLog log;
  merl::hostsim::HostServices services{model, programs, faults, log};
  Host() {
    merl::hostsim::UserProfile user;
    user.name = user.password = "FUZZ";
    model.setUser(user);
    merl::hostsim::addSystemPrograms(programs);
    merl::hostsim::addJobCommands(programs);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Host host;
  if (size < 1) return 0;
  using merl::hostsim::ServerKind;
  const ServerKind kinds[] = {ServerKind::kSignon, ServerKind::kCentral,
                              ServerKind::kRemoteCommand};
  merl::hostsim::HostServerSession session(host.services, kinds[data[0] % 3], 1);
  // The rest is a sequence of records, each cut by its own length prefix as the loop cuts them.
  std::size_t pos = 1;
  while (pos + 4 <= size) {
    std::uint32_t total = merl::getU32BE(data + pos);
    if (total < 20 || total > size - pos) break;
    std::vector<std::uint8_t> record(data + pos, data + pos + total);
    pos += total;
    try {
      if (session.onRecord(record).close) break;
    } catch (const merl::hostsim::MalformedRecord&) {
      break;
    }
  }
  return 0;
}
