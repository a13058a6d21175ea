#include "hostsim/ddm/ddm_server_loop.h"

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "hostsim/base/record_reader.h"
#include "hostsim/base/sim_log.h"
#include "hostsim/ddm/ddm_dss.h"
#include "hostsim/ddm/ddm_server_session.h"

namespace merl::hostsim {
namespace {

using Log = std::function<void(const std::string&)>;

Log connectionLog(HostServices& services, std::uint64_t connectionId, const char* server) {
  const std::string tag = "#" + std::to_string(connectionId) + " " + server + " ";
  return [&services, tag](const std::string& line) {
    if (services.log.enabled()) services.log.write(tag + line);
  };
}

// The wire pieces of an answer with its shorten and truncate faults applied; `truncated` says
// that the connection ends once they are sent. False when a delay was cut short by the stop.
bool prepareAnswer(DdmAnswer& answer, Connection& connection, const Log& log,
                   std::vector<std::vector<std::uint8_t>>& pieces, bool& truncated) {
  if (answer.fault.shortenTo) {
    ddm::shortenChain(answer.reply, *answer.fault.shortenTo);
    log("reply shortened (fault) to " + std::to_string(*answer.fault.shortenTo) + " bytes");
  }
  pieces = ddm::chainPieces(answer.reply);
  truncated = answer.fault.truncateTo && ddm::truncatePieces(pieces, *answer.fault.truncateTo);
  if (truncated) {
    log("reply truncated (fault) to " + std::to_string(*answer.fault.truncateTo) +
        " bytes; closing after it");
  }
  return answer.fault.delay.count() == 0 || !connection.stopWithin(answer.fault.delay);
}

}  // namespace

void serveDdmServer(HostServices& services, Connection& connection, std::uint64_t connectionId,
                    const LoopTimeouts& timeouts) {
  const Log log = connectionLog(services, connectionId, "ddm");
  log("connected");
  DdmServerSession session(services, connectionId);
  const ddm::ReadExact read = [&](std::uint8_t* out, std::size_t n, bool idle) {
    return connection.readExact(out, n, idle ? timeouts.idle : timeouts.record);
  };
  // The wire bytes of each answer, in one buffer kept for the connection.
  std::vector<std::uint8_t> bytes;
  while (true) {
    DdmAnswer answer;
    try {
      auto chain = ddm::readDssChain(read);
      if (!chain) {
        log("closed by the client, idle or stopping");
        return;
      }
      answer = session.onChain(*chain);
    } catch (const MalformedRecord& e) {
      log(std::string("malformed: ") + e.what() + "; closing");
      return;
    } catch (const std::exception& e) {
      log(std::string("failed: ") + e.what() + "; closing");
      return;
    }
    if (answer.close) return;
    std::vector<std::vector<std::uint8_t>> pieces;
    bool truncated = false;
    if (!prepareAnswer(answer, connection, log, pieces, truncated)) return;
    bytes.clear();
    for (const auto& piece : pieces) bytes.insert(bytes.end(), piece.begin(), piece.end());
    if (!connection.writeAll(bytes, timeouts.record)) {
      log("reply could not be sent; closing");
      return;
    }
    if (truncated) return;
  }
}

void serveDdmConversation(HostServices& services, Connection& connection,
                          std::uint64_t connectionId, AppcAllocation& allocation,
                          const LoopTimeouts& timeouts) {
  const Log log = connectionLog(services, connectionId, "appc ddm");
  DdmServerSession session(services, connectionId, allocation.userId, allocation.password);
  std::fill(allocation.password.begin(), allocation.password.end(), '\0');
  if (!writeAppcCodes(connection, appc::FrameType::kAllocateReply, appc::kOk, 0, timeouts)) return;

  std::vector<std::uint8_t> request;
  AppcFrame frame;
  while (readAppcFrame(connection, frame, timeouts)) {
    if (frame.type == appc::FrameType::kDeallocate) {
      log("deallocated by the client");
      return;
    }
    if (frame.type != appc::FrameType::kData || frame.body.empty()) {
      log("unexpected frame; closing");
      return;
    }
    request.insert(request.end(), frame.body.begin() + 1, frame.body.end());
    if (request.size() > ddm::kMaxChainBytes) {
      log("request beyond " + std::to_string(ddm::kMaxChainBytes) + " bytes; deallocating");
      writeAppcFrame(connection, appc::FrameType::kDeallocate, {}, timeouts);
      return;
    }
    if (frame.body[0] != 1) continue;  // more records of this request follow
    if (!session.signedOn()) {
      request.clear();
      if (!writeAppcCodes(connection, appc::FrameType::kStatus, appc::kSecurityNotValid,
                          kSenseSecurityNotValid, timeouts))
        return;
      continue;
    }
    DdmAnswer answer;
    try {
      std::span<const std::uint8_t> rest(request);
      auto chain = ddm::readDssChain(ddm::readFromMemory(rest));
      if (!chain || !rest.empty()) throw MalformedRecord("request is not exactly one chain");
      answer = session.onChain(*chain);
    } catch (const std::exception& e) {
      log(std::string("malformed or failed: ") + e.what() + "; deallocating");
      writeAppcFrame(connection, appc::FrameType::kDeallocate, {}, timeouts);
      return;
    }
    request.clear();
    if (answer.close) return;
    std::vector<std::vector<std::uint8_t>> pieces;
    bool truncated = false;
    if (!prepareAnswer(answer, connection, log, pieces, truncated)) return;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
      if (!writeAppcRecord(connection, i + 1 == pieces.size(), pieces[i], timeouts)) {
        log("reply could not be sent; closing");
        return;
      }
    }
    if (truncated) return;
  }
  log("closed by the client, idle or stopping");
}

}  // namespace merl::hostsim
