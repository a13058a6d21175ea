// AdeLock and VDELock: a member locked or unlocked on the host.

#include <cstring>

#include "common/request_protocol.h"
#include "request/export_frame.h"
#include "request/ktxcreq.h"
#include "request/services/daemon/daemon_path.h"
#include "request/streams/local/local_member_services.h"
#include "request/streams/members/member_service_call.h"
#include "request/streams/members/member_stamp.h"

namespace merl::request {

namespace {

const ServiceVariant kAdeLockVariant{{false, kClassicPolicy, "AdeLock", "ADELOCK", ""}};
const ServiceVariant kVdeLockVariant{
    {true, kDaemonPolicy, "VDEPutFile", "VDEPUTFILE", "VDELOCK   "}, true};

constexpr std::size_t kReplyRoom = 256;
constexpr std::uint32_t kLocalNotAllowed = 0x10;

std::uint16_t lock(const ServiceVariant& variant, const char* server, const char* member,
                   std::uint32_t options, MemberStamp* stamp) {
  const bool sendStamp = !(options & kOpenStamp);
  if (sendStamp && stampTooLong(stamp)) return kAdeBadStamp;
  ServiceCall call(variant);
  if (const std::uint16_t rc = call.begin(
          server, options, requestRoom(member ? std::strlen(member) : 0, 1), kRequestLock);
      rc != kAdeOk)
    return rc;
  RequestWriter& w = call.writer();
  w.u32(options);  // the whole word: the host program reads the low byte too
  w.byte(0);
  w.llString(member);
  if (sendStamp) w.llBytes(stamp ? stamp->bytes : nullptr, 0);
  std::uint8_t reply[kReplyRoom];
  std::size_t received = 0;
  if (const std::uint16_t rc = call.exchange(reply, &received); rc != kAdeOk) return rc;
  if (sendStamp || stamp == nullptr) return kAdeOk;
  // The member's stamp stands at 10, its length word included.
  if (received < kReplyHeaderSize) return kAdeBadStamp;
  std::size_t consumed = 0;
  return copyMemberStamp(std::span(reply, received).subspan(kReplyHeaderSize), stamp->bytes,
                         &consumed);
}

}  // namespace

}  // namespace merl::request

using namespace merl::request;

extern "C" std::uint16_t AdeLock(const char* server, const char* member, std::uint32_t options,
                                 MemberStamp* stamp) {
  return runExport("AdeLock", kExportFailed, kExportFailed, [&]() -> std::uint16_t {
    if (isLocalServer(server)) {
      if (options & kLocalNotAllowed) return kAdeNotAvailable;
      return localLock(member, stamp, options);
    }
    return lock(kAdeLockVariant, server, member, options, stamp);
  });
}

extern "C" std::uint16_t VDELock(const char* server, const char* member, std::uint32_t options,
                                 MemberStamp* stamp) {
  return runPairExport(
      "VDELock", kExportFailed, kExportFailed, server,
      [&]() -> std::uint16_t { return AdeLock(server, member, options, stamp); },
      [&]() -> std::uint16_t { return lock(kVdeLockVariant, server, member, options, stamp); });
}
