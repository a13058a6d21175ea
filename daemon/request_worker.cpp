#include "daemon/request_worker.h"

#include <string_view>

#include "common/daemon_blocks.h"
#include "daemon/log_line.h"
#include "daemon/reply_block.h"

namespace {

std::function<void(SendRequestFn&)>& boundBody() {
  static std::function<void(SendRequestFn&)> body;
  return body;
}

}  // namespace

void SendRequestFn::run() {
  if (const auto& body = boundBody()) {
    body(*this);
    return;
  }
  // No host road yet: the request ends as one that cannot reach the host.
  const auto adecbFields = merl::daemon::readAdecb({adecb, merl::adecb_image::kSize});
  merl::daemon::logLine("sendRequestThread:no host program call for " + adecbFields->programName);
  if (std::string_view(option, merl::daemonblocks::kOptionSize) ==
          merl::daemonblocks::kOptionFirstSend &&
      merl::daemonblocks::isReplyBlockRequest(adecbFields->opcode, adecbFields->programName))
    merl::daemon::writeFailureRecord(*adecbFields);
  if (XCB* xcb = merl::daemon::activeXcb(adecbFields->alias)) xcb->workerBusy = 0;
  requestCopy.clear();
  requestCopy.shrink_to_fit();
  busyMarker.free();
}

namespace merl::daemon {

void setRequestWorkerBody(std::function<void(SendRequestFn&)> body) {
  boundBody() = std::move(body);
}

}  // namespace merl::daemon
