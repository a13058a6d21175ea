#include "hostsim/appc_port.h"

#include <algorithm>
#include <string>
#include <vector>

#include "common/appc_frames.h"
#include "hostsim/fault_plan.h"
#include "hostsim/record_reader.h"
#include "hostsim/roc_partner.h"
#include "hostsim/sim_log.h"
#include "platform/base/byte_order.h"

namespace merl::hostsim {
namespace {

using appc::FrameType;

struct Frame {
  FrameType type{};
  std::vector<std::uint8_t> body;  // the bytes after the type
};

struct Allocation {
  std::string tpName, partner, mode, userId, password;
};

// One frame; false when the peer closed, the host stopped, a wait expired or the length is not
// one the layout allows (the stream cannot be trusted after that).
bool readFrame(Connection& c, Frame& frame, const LoopTimeouts& timeouts) {
  std::uint8_t header[appc::kFrameLengthSize + 1];
  if (!c.readExact(header, sizeof header, timeouts.idle)) return false;
  const std::uint32_t length = getU32BE(header);
  if (length < 1 || length > appc::kMaxFrameBody) return false;
  frame.type = static_cast<FrameType>(header[appc::kFrameLengthSize]);
  frame.body.resize(length - 1);
  return c.readExact(frame.body.data(), frame.body.size(), timeouts.record);
}

bool writeFrame(Connection& c, FrameType type, std::span<const std::uint8_t> body,
                const LoopTimeouts& timeouts) {
  std::vector<std::uint8_t> frame(appc::kFrameLengthSize + 1);
  putU32BE(frame.data(), static_cast<std::uint32_t>(body.size() + 1));
  frame[appc::kFrameLengthSize] = static_cast<std::uint8_t>(type);
  frame.insert(frame.end(), body.begin(), body.end());
  return c.writeAll(frame, timeouts.record);
}

bool writeCodes(Connection& c, FrameType type, std::uint32_t code, std::uint32_t sense,
                const LoopTimeouts& timeouts) {
  std::uint8_t body[8];
  putU32BE(body, code);
  putU32BE(body + 4, sense);
  return writeFrame(c, type, body, timeouts);
}

Allocation parseAllocation(std::span<const std::uint8_t> body) {
  RecordReader r(body);
  Allocation a;
  for (std::string* text : {&a.tpName, &a.partner, &a.mode, &a.userId, &a.password}) {
    std::uint16_t length = r.u16("allocation string length");
    if (length > appc::kMaxAllocateString) r.fail("allocation string of " + std::to_string(length));
    auto bytes = r.bytes(length, "allocation string");
    text->assign(bytes.begin(), bytes.end());
  }
  for (int i = 0; i < 3; ++i) r.u32("allocation option");
  r.expectEnd("allocation");
  return a;
}

}  // namespace

void serveAppcPort(HostServices& services, Connection& connection, std::uint64_t connectionId,
                   const LoopTimeouts& timeouts) {
  const std::string tag = "#" + std::to_string(connectionId) + " appc ";
  auto log = [&](const std::string& line) {
    if (services.log.enabled()) services.log.write(tag + line);
  };
  Frame frame;
  if (!readFrame(connection, frame, timeouts) || frame.type != FrameType::kAllocate) {
    log("no allocation; closing");
    return;
  }
  Allocation allocation;
  try {
    allocation = parseAllocation(frame.body);
  } catch (const MalformedRecord& e) {
    log(std::string("malformed allocation: ") + e.what() + "; closing");
    return;
  }
  // The password is never logged.
  log("allocation of " + allocation.tpName + " on " + allocation.partner + ", mode " +
      allocation.mode + ", user " + allocation.userId);
  if (allocation.tpName != kRocPartnerName) {
    writeCodes(connection, FrameType::kAllocateReply, appc::kSenseData, kSenseTpNotRecognized,
               timeouts);
    log("transaction program not recognised; closing");
    return;
  }
  RocPartnerSession session(services, connectionId, allocation.userId, allocation.password);
  std::fill(allocation.password.begin(), allocation.password.end(), '\0');
  if (!writeCodes(connection, FrameType::kAllocateReply, appc::kOk, 0, timeouts)) return;

  unsigned answered = 0;
  while (readFrame(connection, frame, timeouts)) {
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
      writeFrame(connection, FrameType::kDeallocate, {}, timeouts);
      return;
    }
    if (fault.delay.count() > 0 && connection.stopWithin(fault.delay)) return;
    if (answer.status != 0) {
      if (!writeCodes(connection, FrameType::kStatus, static_cast<std::uint32_t>(answer.status),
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
    reply.insert(reply.begin(), 1);  // the host's records complete what it sends
    if (!writeFrame(connection, FrameType::kData, reply, timeouts)) {
      log("reply could not be sent; closing");
      return;
    }
    if (truncated) {
      log("reply truncated (fault) to " + std::to_string(reply.size() - 1) + " bytes; closing");
      return;
    }
    ++answered;
  }
  log("closed by the client, idle or stopping");
}

}  // namespace merl::hostsim
