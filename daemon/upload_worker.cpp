#include "daemon/upload_worker.h"

#include "common/adecb_image.h"
#include "daemon/alias_setup.h"
#include "daemon/log_line.h"
#include "daemon/request_blocks.h"
#include "registry/ktxccdlg.h"

namespace {

std::function<void(SendPutRequestFn&)>& boundBody() {
  static std::function<void(SendPutRequestFn&)> body;
  return body;
}

}  // namespace

void SendPutRequestFn::run() {
  if (const auto& body = boundBody()) {
    body(*this);
    return;
  }
  // No host road yet: the piece is not written, and the request that would use it is refused.
  constexpr int kPieceFailed = 133;
  const auto adecbFields = merl::daemon::readAdecb({adecb, merl::adecb_image::kSize});
  merl::daemon::logLine("sendPutRequestThreadFn:no upload to server " + adecbFields->alias);
  if (ActTabEntry* entry = SMSDLGactive(adecbFields->alias.c_str()))
    SrvMarkAliasFailed(entry, kPieceFailed);
  block.release();
  busyMarker.free();
}

namespace merl::daemon {

void setUploadWorkerBody(std::function<void(SendPutRequestFn&)> body) {
  boundBody() = std::move(body);
}

}  // namespace merl::daemon
