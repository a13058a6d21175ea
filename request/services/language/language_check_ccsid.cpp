// AdeCheckCCSID and VDECheckCCSID: whether the host converts a CCSID.

#include "common/request_protocol.h"
#include "request/export_frame.h"
#include "request/ktxcreq.h"
#include "request/services/daemon/daemon_path.h"
#include "request/services/language/language_cache.h"
#include "request/services/language/language_call.h"
#include "request/streams/transport/adecb.h"
#include "request/streams/transfer/member_transfer.h"

namespace merl::request {

namespace {

const ServiceVariant kAdeVariant{{false, kClassicPolicy, "AdeCheckCCSID", "ADECHECKCCSID", ""}};
const ServiceVariant kVdeVariant{
    {true, kDaemonPolicy, "VDEGetFile", "VDECHECKCCSID", "VCHCKCCSID"}};
constexpr std::size_t kReplyCapacity = 256;

std::uint16_t checkCcsid(const ServiceVariant& variant, const char* server, std::uint16_t ccsid,
                         std::uint32_t flags) {
  // The workstation converts what it converts; no host is asked for it.
  if (isLocalServer(server) && (flags & kLanguageUseCache))
    return kAdeNotAvailable;
  return askLanguageService(
      variant, server, flags & kTransferSessionFlags, kRequestCheckCcsid, requestRoom(0, 1),
      kReplyCapacity, std::string(variant.open.name) + ": Allocate data buffer",
      [&](RequestWriter& w, XCB*) {
        w.u16(ccsid);
        return std::uint16_t{kAdeOk};
      },
      [](std::span<const std::uint8_t>, XCB*, std::uint16_t) { return std::uint16_t{kAdeOk}; });
}

}  // namespace

}  // namespace merl::request

using namespace merl::request;

extern "C" std::uint16_t AdeCheckCCSID(const char* server, std::uint16_t ccsid,
                                       std::uint32_t flags) {
  return runExport("AdeCheckCCSID", kExportFailed, kExportNoMemory, [&]() -> std::uint16_t {
    return checkCcsid(kAdeVariant, server, ccsid, flags);
  });
}

extern "C" std::uint16_t VDECheckCCSID(const char* server, std::uint16_t ccsid,
                                       std::uint32_t flags) {
  return runPairExport(
      "VDECheckCCSID", kExportFailed, kExportNoMemory, server,
      [&]() -> std::uint16_t { return AdeCheckCCSID(server, ccsid, flags); },
      [&]() -> std::uint16_t { return checkCcsid(kVdeVariant, server, ccsid, flags); });
}
