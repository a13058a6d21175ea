#include "request/streams/members/member_service_call.h"

#include "platform/base/byte_order.h"
#include "request/services/daemon/daemon_path.h"
#include "request/streams/members/member_stamp.h"
#include "request/streams/transport/session.h"

namespace merl::request {

namespace {

constexpr std::size_t kFixedRoom = 64;  // header, numbers, mode byte and a stamp field

}  // namespace

std::uint16_t ServiceCall::begin(const char* server, std::uint32_t options, std::size_t requestRoom,
                                 AdeRequestCode code) {
  if (const std::uint16_t rc = acquire(server, options); rc != kAdeOk) return rc;
  if (!allocate(request_, requestRoom, std::string(variant_.open.name) + ": Allocate request"))
    return kAdeNoMemory;
  xcb_ = variant_.open.xcb(*adecb_);
  writer_.emplace(variant_.open.policy, request_, xcb_.get());
  writer_->header(code);
  return kAdeOk;
}

std::uint16_t ServiceCall::acquire(const char* server, std::uint32_t options) {
  if (!variant_.open.daemon || variant_.acquireAfterAllocation)
    return beginTransfer(variant_.open, server, options, adecb_);
  // The session first; a daemon-served server has no channel to hold.
  if (const std::uint16_t rc = AdeAcquireSession(server, options & kTransferSessionFlags, nullptr);
      rc != kAdeOk)
    return rc;
  ADECB* made = nullptr;
  if (const std::uint16_t rc = newAdecb(variant_.open, &made); rc != kAdeOk) {
    releaseDaemonSessionOf(server);
    return rc;
  }
  adecb_.reset(made);
  setServer(*adecb_, server);
  adecb_->sessionTaken = true;
  return kAdeOk;
}

std::uint16_t ServiceCall::exchange(std::span<std::uint8_t> reply, std::size_t* received) {
  *received = 0;
  if (writer_->rc() != kAdeOk) return writer_->rc();
  if (const std::uint16_t rc = variant_.open.send(*adecb_, writer_->written()); rc != kAdeOk)
    return rc;
  int length = 0;
  const std::uint16_t rc =
      variant_.open.receive(*adecb_, reply.data(), static_cast<int>(reply.size()), &length);
  *received = static_cast<std::size_t>(length);
  return rc;
}

std::uint16_t ServiceCall::decodeFileInfo(std::uint32_t selector,
                                          std::span<const std::uint8_t> source,
                                          std::span<char> target, bool wantPartName) {
  std::uint16_t produced = 0;
  return variant_.open.decodeFileInfo(selector, source, target, &produced, xcb_.get(),
                                      wantPartName);
}

bool stampTooLong(const MemberStamp* stamp) {
  return stamp != nullptr && getU16BE(stamp->bytes) > kMemberStampMaxLength;
}

std::size_t requestRoom(std::size_t texts, std::size_t count) {
  return kFixedRoom + 3 * texts + 3 * count;
}

}  // namespace merl::request
