#include "daemon/workers/request_worker.h"

#include <array>
#include <cstring>
#include <new>
#include <optional>
#include <string>

#include "common/adecb_image.h"
#include "common/daemon_blocks.h"
#include "common/host_api_formats.h"
#include "common/host_call_results.h"
#include "daemon/aliases/alias_setup.h"
#include "daemon/aliases/alias_threads.h"
#include "daemon/diagnostics/log_line.h"
#include "daemon/window/request_blocks.h"
#include "daemon/workers/dispatcher_call.h"
#include "daemon/workers/read_ahead.h"
#include "daemon/workers/reply_block.h"
#include "outside/gwqchapi/gwqchapi.h"
#include "platform/base/byte_order.h"
#include "registry/active_entry.h"
#include "request/ktxcreq.h"
#include "runtime/host/api/host_command_exports.h"

namespace {

namespace blocks = merl::daemonblocks;
namespace image = merl::adecb_image;
using merl::daemon::AdecbFields;
using merl::daemon::logLine;
using merl::daemon::ReadAheadKey;

constexpr U2 kMessageAreaSize = 140;
// The member read, whose answer comes in as many pieces as it needs.
constexpr std::string_view kMemberRead = "VDEGETFILE";

std::function<void(SendRequestFn&)>& boundBody() {
  static std::function<void(SendRequestFn&)> body;
  return body;
}

std::string entryAddress(const XCB& xcb) {
  return {xcb.address, ::strnlen(xcb.address, sizeof xcb.address)};
}

// What came of the worker's request to the host.
struct RequestResult {
  bool answered = false;      // the requester got what it waits for
  bool libraryAdded = false;  // the product library was put into the job's list
  bool hostLost = false;      // the host could not be reached, or its call broke off
  int callResult = 0;
};

class RequestRun {
 public:
  RequestRun(SendRequestFn& fn, AdecbFields adecb)
      : fn_(fn),
        adecb_(std::move(adecb)),
        replyBlock_(blocks::isReplyBlockRequest(adecb_.opcode, adecb_.programName)) {}

  // Steps up to the reply; the rest is the caller's.
  RequestResult carryOut() {
    RequestResult outcome;
    const char* alias = adecb_.alias.c_str();
    if (!merl::registry::activeEntryCopy(alias)) {
      logLine("sendRequestThread:server not defined" + adecb_.alias);
      return outcome;
    }
    if (fn_.dataLength > blocks::kMaxRequestData) {
      logLine("sendRequestThread:request of " + std::to_string(fn_.dataLength) +
              " bytes is longer than " + std::to_string(blocks::kMaxRequestData) + " for server " +
              adecb_.alias);
      return outcome;
    }
    if (SrvAliasSetup(alias) != 0) {
      logLine("sendRequestThread:failed to connect to server");
      outcome.hostLost = true;
      return outcome;
    }
    // The set-up took long: the entry may have moved or gone meanwhile.
    const std::optional<ActTabEntry> entry = merl::registry::activeEntryCopy(alias);
    if (!entry) {
      logLine("sendRequestThread:server not defined" + adecb_.alias);
      return outcome;
    }
    const U2 ccsid = entry->xcb.hostCcsid;
    const std::string address = entryAddress(entry->xcb);

    std::optional<merl::daemon::DispatcherCall> call;
    try {
      call =
          merl::daemon::buildDispatcherCall({fn_.adecb, image::kSize}, {fn_.data, fn_.dataLength},
                                            {fn_.option, blocks::kOptionSize}, ccsid);
    } catch (const std::bad_alloc&) {
      logLine("sendRequestThread:unable to allocate memory for " + adecb_.programName);
      return outcome;
    }
    if (!call) {
      logLine("sendRequestThread:unable to convert the parameters of " + adecb_.programName +
              " to CCSID " + std::to_string(ccsid));
      return outcome;
    }

    if (setProtocol(alias) != 0) return outcome;
    const ReadAheadKey key{adecb_.alias, adecb_.replyThreadId, adecb_.programName, address};
    if (replyBlock_) {
      // The piece fetched ahead answers this request only when it is exactly its call's answer.
      if (auto kept = merl::daemon::takeReadAhead(key, *call)) {
        outcome.answered = deliver(*kept);
        if (outcome.answered) ahead_ = Ahead{key, ccsid, *kept};
        return outcome;
      }
    } else {
      merl::daemon::dropReadAhead(adecb_.alias);
    }
    outcome.libraryAdded = true;
    outcome.callResult = callDispatcher(
        alias, address, *call,
        std::string_view(fn_.option, blocks::kOptionSize) != blocks::kOptionNextPiece);
    if (outcome.callResult != 0) {
      logLine("sendRequestThread:call of KTXDSPCH for " + adecb_.programName +
              " failed rc=" + std::to_string(outcome.callResult));
      // Why the host could not be reached stays for the alias's next set-up.
      if (merl::hostNotReached(outcome.callResult)) merl::daemon::recordHostFailure(alias);
      outcome.hostLost = true;
      return outcome;
    }
    if (!replyBlock_) {
      outcome.answered = true;
      return outcome;
    }
    const auto area = call->replyArea();
    outcome.answered = deliver(area);
    if (outcome.answered) ahead_ = Ahead{key, ccsid, {area.begin(), area.end()}};
    return outcome;
  }

  // After a piece of a member read that did not hold its end: fetches the piece the requester
  // will ask for next (the same request, "*NO", with the records it has by then) and keeps it.
  // Nothing is logged: the requester's own request makes the call again when this one failed.
  void readAhead() {
    if (!ahead_ || !answerGoesOn(ahead_->area)) return;
    const auto records = merl::daemon::countAreaRecords(ahead_->area);
    std::vector<std::uint8_t> next(fn_.adecb, fn_.adecb + image::kSize);
    std::uint32_t pieceCount =
        merl::daemon::imageU32({fn_.adecb, image::kSize}, image::kPieceCount);
    pieceCount += records->count;
    std::memcpy(next.data() + image::kPieceCount, &pieceCount, sizeof pieceCount);
    std::optional<merl::daemon::DispatcherCall> call;
    try {
      call = merl::daemon::buildDispatcherCall(next, {fn_.data, fn_.dataLength},
                                               blocks::kOptionNextPiece, ahead_->ccsid);
    } catch (const std::bad_alloc&) {
      return;
    }
    if (!call) return;
    std::vector<std::uint8_t> callArea = call->area;
    const int result = callDispatcher(adecb_.alias.c_str(), ahead_->key.address, *call, false);
    ResetLIBL(merl::hostapi::kProductLibrary, result);
    const auto area = call->replyArea();
    if (result != 0 || area.size() < merl::daemon::kDispatcherReplyArea ||
        (area[0] == 0 && area[1] == 0))
      return;
    merl::daemon::keepReadAhead(ahead_->key, std::move(callArea), area);
  }

  // Ends the requester's wait for an answer that will not come: the failure record in its reply
  // block, or its thread id in the alias's XCB for an answer in the host user space.
  void failAnswer(bool hostLost) const {
    if (replyBlock_) {
      merl::daemon::writeFailureRecord(adecb_, std::string_view(fn_.option, blocks::kOptionSize),
                                       hostLost);
      return;
    }
    merl::daemon::markFailedRequester(adecb_.alias.c_str(), fn_.requesterThreadId);
  }
  const AdecbFields& adecb() const { return adecb_; }

 private:
  // Whether the requester will ask for what follows `area`: a member read's records that do not
  // hold the answer's end.
  bool answerGoesOn(std::span<const std::uint8_t> area) const {
    if (adecb_.programName != kMemberRead) return false;
    const auto records = merl::daemon::countAreaRecords(area);
    return records && !records->ended && records->count != 0;
  }

  bool deliver(std::span<const std::uint8_t> area) {
    if (area.empty()) {
      logLine("sendRequestThread:KTXDSPCH returned no reply area for " + adecb_.programName);
      return false;
    }
    // The requester waits for a nonzero first length: an empty area would never end its wait.
    if (area[0] == 0 && area[1] == 0) {
      logLine("sendRequestThread:KTXDSPCH returned an empty reply area for " + adecb_.programName);
      return false;
    }
    switch (merl::daemon::copyReplyPiece(
        adecb_,
        std::span<const std::uint8_t, merl::daemon::kDispatcherReplyArea>(area.data(), area.size()),
        answerGoesOn(area))) {
      case merl::daemon::ReplyCopy::kCopied:
        return true;
      case merl::daemon::ReplyCopy::kMissing:
        logLine(adecb_.programName + ":memory isn't around...." +
                std::to_string(adecb_.replyThreadId));
        return false;
      case merl::daemon::ReplyCopy::kTooSmall:
        logLine(adecb_.programName + ":reply block of " + std::to_string(adecb_.replyThreadId) +
                " is smaller than a piece");
        return false;
    }
    return false;
  }

  // Steps 8 to 11: the product library into the job's list (ResetLIBL takes it out again, the
  // caller's part) and the program call; its result. A saved library list reaches the job before
  // a request's first call; the calls for the later pieces of its answer go on with the list its
  // first call had.
  int callDispatcher(const char* alias, const std::string& address,
                     merl::daemon::DispatcherCall& call, bool firstCall) {
    SetServer(address.c_str());
    AddProdLibraryList(merl::hostapi::kProductLibrary, 2, nullptr, nullptr);
    if (firstCall) {
      if (const std::optional<ActTabEntry> now = merl::registry::activeEntryCopy(alias);
          now && now->xcb.daemonConnected != 0 && needRefreshLIBL(alias))
        refreshLIBL(alias);
    }
    std::array<std::uint8_t, kMessageAreaSize> messages{};
    merl::putU16LE(messages.data(), kMessageAreaSize);
    return WVCC_Run_Server_Pgm("*LIBL/KTXDSPCH", address.c_str(), call.list.data(),
                               call.area.data(),
                               reinterpret_cast<HostMessageArea*>(messages.data()));
  }

  // The piece just delivered, for the read-ahead.
  struct Ahead {
    ReadAheadKey key;
    U2 ccsid;
    std::vector<std::uint8_t> area;
  };

  SendRequestFn& fn_;
  const AdecbFields adecb_;
  const bool replyBlock_;
  std::optional<Ahead> ahead_;
};

}  // namespace

void SendRequestFn::run() {
  if (const auto& body = boundBody()) {
    body(*this);
    return;
  }
  RequestRun request(*this, *merl::daemon::readAdecb({adecb, image::kSize}));
  const RequestResult outcome = request.carryOut();
  if (!outcome.answered) request.failAnswer(outcome.hostLost);
  if (merl::daemon::AliasThread* thread = merl::daemon::aliasThreadOf(request.adecb().alias))
    thread->requestEnded();
  if (outcome.libraryAdded) ResetLIBL(merl::hostapi::kProductLibrary, outcome.callResult);
  if (outcome.answered) request.readAhead();
  requestCopy.clear();
  requestCopy.shrink_to_fit();
  busyMarker.free();
}

namespace merl::daemon {

void setRequestWorkerBody(std::function<void(SendRequestFn&)> body) {
  boundBody() = std::move(body);
}

}  // namespace merl::daemon
