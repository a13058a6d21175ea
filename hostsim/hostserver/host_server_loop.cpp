#include "hostsim/hostserver/host_server_loop.h"

#include <vector>

#include "hostsim/base/record_reader.h"
#include "hostsim/base/sim_log.h"
#include "hostsim/host/fault_plan.h"
#include "platform/base/byte_order.h"

namespace merl::hostsim {

void serveHostServer(HostServices& services, ServerKind kind, Connection& connection,
                     std::uint64_t connectionId, const LoopTimeouts& timeouts) {
  const std::string tag = "#" + std::to_string(connectionId) + " " + traitsOf(kind).name + " ";
  auto log = [&](const std::string& line) {
    if (services.log.enabled()) services.log.write(tag + line);
  };
  log("connected");
  HostServerSession session(services, kind, connectionId);
  std::vector<std::uint8_t> record;
  unsigned answered = 0;
  while (true) {
    std::uint8_t prefix[4];
    if (!connection.readExact(prefix, 4, timeouts.idle)) {
      log("closed by the client, idle or stopping");
      return;
    }
    std::uint32_t total = getU32BE(prefix);
    if (total < 20 || total > kMaxRequestLength) {
      log("malformed: record length " + std::to_string(total) + "; closing");
      return;
    }
    record.assign(prefix, prefix + 4);
    record.resize(total);
    if (!connection.readExact(record.data() + 4, total - 4, timeouts.record)) {
      log("record of " + std::to_string(total) + " bytes incomplete; closing");
      return;
    }
    std::uint16_t requestId = getU16BE(record.data() + 18);
    if (services.faults.drop(kind, session.user(), requestId, answered)) {
      log("dropping the connection (fault) after " + std::to_string(answered) + " records");
      return;
    }
    SessionResult result;
    try {
      result = session.onRecord(record);
    } catch (const MalformedRecord& e) {
      log(std::string("malformed: ") + e.what() + "; closing");
      return;
    } catch (const std::exception& e) {
      log(std::string("failed: ") + e.what() + "; closing");
      return;
    }
    if (!result.reply.empty()) {
      ReplyFault fault = services.faults.replyFault(kind, session.user(), requestId);
      if (fault.delay.count() > 0 && connection.stopWithin(fault.delay)) return;
      auto& reply = result.reply;
      if (fault.returnCode && reply.size() >= 22) {
        putU16BE(reply.data() + 20, *fault.returnCode);
        log("reply return code set (fault) to " + std::to_string(*fault.returnCode));
      }
      if (fault.shortenTo && *fault.shortenTo < reply.size()) {
        reply.resize(*fault.shortenTo);
        if (reply.size() >= 4) putU32BE(reply.data(), static_cast<std::uint32_t>(reply.size()));
        log("reply shortened (fault) to " + std::to_string(reply.size()) + " bytes");
      }
      if (fault.truncateTo && *fault.truncateTo < reply.size()) {
        reply.resize(*fault.truncateTo);
        connection.writeAll(reply, timeouts.record);
        log("reply truncated (fault) to " + std::to_string(reply.size()) + " bytes; closing");
        return;
      }
      if (!connection.writeAll(reply, timeouts.record)) {
        log("reply could not be sent; closing");
        return;
      }
    }
    ++answered;
    if (result.close) return;
  }
}

}  // namespace merl::hostsim
