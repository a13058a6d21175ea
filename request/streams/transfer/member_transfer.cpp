#include "request/streams/transfer/member_transfer.h"

#include <cstring>

#include "common/active_server_table.h"
#include "request/services/daemon/daemon_path.h"
#include "request/streams/members/member_stamp.h"
#include "request/streams/lifecycle/open_variant.h"
#include "request/streams/transport/session.h"

namespace merl::request {

std::uint16_t beginTransfer(const OpenVariant& variant, const char* server, std::uint32_t options,
                            TransferAdecb& adecb) {
  ADECB* made = nullptr;
  if (const std::uint16_t rc = newAdecb(variant, &made); rc != kAdeOk) return rc;
  adecb.reset(made);
  setServer(*adecb, server);
  const std::uint16_t rc =
      AdeAcquireSession(server, options & kTransferSessionFlags, &adecb->channel);
  adecb->sessionTaken = rc == kAdeOk;
  return rc;
}

PutRequest::PutRequest(const VariantPolicy& policy, const std::string& format, const char* member,
                       XCB* xcb)
    : bytes_(64 + 3 * (std::strlen(member) + format.size())), writer_(policy, bytes_, xcb) {}

void PutRequest::head(std::uint32_t options, const char* member) {
  writer_.header(kRequestPutMember);
  writer_.u32(options & kHostFlagsMask);
  writer_.byte(0);
  writer_.llString(member);
}

void PutRequest::tail(const std::string& format, const MemberStamp* stamp) {
  writer_.llString(format.c_str(), static_cast<std::uint16_t>(format.size()));
  if (stamp != nullptr)
    writer_.llBytes(stamp->bytes, 0);
  else
    writer_.u16(0);
}

std::uint16_t copyReplyStamp(std::span<const std::uint8_t> reply, MemberStamp* stamp) {
  if (reply.size() < kTransferStampOffset) return kAdeBadStamp;
  std::size_t consumed = 0;
  return copyMemberStamp(reply.subspan(kTransferStampOffset), stamp->bytes, &consumed);
}

std::uint16_t aliasSetUpState(const char* server) {
  const std::optional<XCB> xcb = daemonPath().xcb(server);
  if (!xcb) return kAdeTransportFailed;
  if (xcb->hostCcsid != 0) return kAdeOk;
  if (xcb->setupState == 0) return kAdeTransportFailed;
  return static_cast<std::uint16_t>(xcb->setupState);
}

}  // namespace merl::request
