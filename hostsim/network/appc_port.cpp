#include "hostsim/network/appc_port.h"

#include <algorithm>
#include <string>
#include <vector>

#include "common/appc_frames.h"
#include "hostsim/base/record_reader.h"
#include "hostsim/base/sim_log.h"
#include "hostsim/ddm/ddm_server_loop.h"
#include "hostsim/ddm/ddm_server_session.h"
#include "hostsim/host/fault_plan.h"
#include "hostsim/network/appc_frame_io.h"
#include "hostsim/network/roc_partner.h"
#include "platform/base/byte_order.h"

namespace merl::hostsim {
namespace {

using appc::FrameType;

// The remote-operation partner: every data record is answered with one record or one status.
void serveRocConversation(HostServices& services, Connection& connection,
                          std::uint64_t connectionId, AppcAllocation& allocation,
                          const LoopTimeouts& timeouts) {
  const std::string tag = "#" + std::to_string(connectionId) + " appc ";
  auto log = [&](const std::string& line) {
    if (services.log.enabled()) services.log.write(tag + line);
  };
  RocPartnerSession session(services, connectionId, allocation.userId, allocation.password);
  std::fill(allocation.password.begin(), allocation.password.end(), '\0');
  if (!writeAppcCodes(connection, FrameType::kAllocateReply, appc::kOk, 0, timeouts)) return;

  AppcFrame frame;
  unsigned answered = 0;
  while (readAppcFrame(connection, frame, timeouts)) {
    if (frame.type == FrameType::kDeallocate) {
      log("deallocated by the client");
      return;
    }
    if (frame.type != FrameType::kData || frame.body.empty()) {
      log("unexpected frame; closing");
      return;
    }
    const std::span<const std::uint8_t> record(frame.body.data() + 1, frame.body.size() - 1);
    const std::uint16_t function = RocPartnerSession::functionOf(record).value_or(0);
    if (services.faults.drop(ServerKind::kAppc, session.user(), function, answered)) {
      log("dropping the conversation (fault) after " + std::to_string(answered) + " records");
      return;
    }
    const ReplyFault fault =
        services.faults.replyFault(ServerKind::kAppc, session.user(), function);
    AppcAnswer answer;
    try {
      answer = session.onRecord(record, fault);
    } catch (const std::exception& e) {
      log(std::string("malformed or failed: ") + e.what() + "; deallocating");
      writeAppcFrame(connection, FrameType::kDeallocate, {}, timeouts);
      return;
    }
    if (fault.delay.count() > 0 && connection.stopWithin(fault.delay)) return;
    if (answer.status != 0) {
      if (!writeAppcCodes(connection, FrameType::kStatus, static_cast<std::uint32_t>(answer.status),
                          answer.sense, timeouts))
        return;
      ++answered;
      continue;
    }
    auto& reply = answer.record;
    if (fault.shortenTo && *fault.shortenTo < reply.size() && *fault.shortenTo >= 2) {
      // A shorter record whose envelope length says so.
      reply.resize(*fault.shortenTo);
      putU16BE(reply.data(), static_cast<std::uint16_t>(reply.size()));
      log("reply shortened (fault) to " + std::to_string(reply.size()) + " bytes");
    }
    const bool truncated = fault.truncateTo && *fault.truncateTo < reply.size();
    if (truncated) reply.resize(*fault.truncateTo);
    if (!writeAppcRecord(connection, true, reply, timeouts)) {
      log("reply could not be sent; closing");
      return;
    }
    if (truncated) {
      log("reply truncated (fault) to " + std::to_string(reply.size()) + " bytes; closing");
      return;
    }
    ++answered;
  }
  log("closed by the client, idle or stopping");
}

}  // namespace

void serveAppcPort(HostServices& services, Connection& connection, std::uint64_t connectionId,
                   const LoopTimeouts& timeouts) {
  const std::string tag = "#" + std::to_string(connectionId) + " appc ";
  auto log = [&](const std::string& line) {
    if (services.log.enabled()) services.log.write(tag + line);
  };
  AppcFrame frame;
  if (!readAppcFrame(connection, frame, timeouts) || frame.type != FrameType::kAllocate) {
    log("no allocation; closing");
    return;
  }
  AppcAllocation allocation;
  try {
    allocation = parseAppcAllocation(frame.body);
  } catch (const MalformedRecord& e) {
    log(std::string("malformed allocation: ") + e.what() + "; closing");
    return;
  }
  // The password is never logged.
  log("allocation of " + allocation.tpName + " on " + allocation.partner + ", mode " +
      allocation.mode + ", user " + allocation.userId);
  if (allocation.tpName == kRocPartnerName) {
    serveRocConversation(services, connection, connectionId, allocation, timeouts);
  } else if (allocation.tpName == kDdmPartnerName) {
    serveDdmConversation(services, connection, connectionId, allocation, timeouts);
  } else {
    writeAppcCodes(connection, FrameType::kAllocateReply, appc::kSenseData, kSenseTpNotRecognized,
                   timeouts);
    log("transaction program not recognised; closing");
  }
}

}  // namespace merl::hostsim
