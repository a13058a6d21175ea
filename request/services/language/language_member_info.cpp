// AdeMbrInfo and VDEMbrInfo: the information of a host member.

#include <cstring>

#include "common/request_protocol.h"
#include "request/export_frame.h"
#include "request/ktxcreq.h"
#include "request/services/daemon/daemon_path.h"
#include "request/services/language/language_answers.h"
#include "request/services/language/language_call.h"
#include "request/streams/transfer/member_transfer.h"

namespace merl::request {

namespace {

const ServiceVariant kAdeVariant{{false, kClassicPolicy, "AdeMbrInfo", "ADEMBRINFO", ""}};
const ServiceVariant kVdeVariant{{true, kDaemonPolicy, "VDEGetFile", "VDEMBRINFO", "VDEMBRINFO"}};
constexpr std::size_t kReplyCapacity = 256;

std::uint16_t memberInfo(const ServiceVariant& variant, const char* server, const char* member,
                         MemberInfo* record, std::uint32_t flags) {
  if (member == nullptr || record == nullptr) return kAdeTransportFailed;
  return askLanguageService(
      variant, server, flags & kTransferSessionFlags, kRequestMemberInfo,
      requestRoom(std::strlen(member), 0), kReplyCapacity,
      std::string(variant.open.name) + ": Allocate data buffer",
      [&](RequestWriter& w, XCB*) {
        w.llString(member);
        // An alias the daemon could not set up has no CCSID to translate with.
        return variant.open.daemon ? aliasSetUpState(server) : std::uint16_t{kAdeOk};
      },
      [&](std::span<const std::uint8_t> reply, XCB* xcb, std::uint16_t) {
        return decodeMemberInfo(variant.open.policy, reply, xcb, record);
      });
}

}  // namespace

}  // namespace merl::request

using namespace merl::request;

extern "C" std::uint16_t AdeMbrInfo(const char* server, const char* member, MemberInfo* record,
                                    std::uint32_t flags) {
  return runExport("AdeMbrInfo", kExportFailed, kExportNoMemory, [&]() -> std::uint16_t {
    return memberInfo(kAdeVariant, server, member, record, flags);
  });
}

extern "C" std::uint16_t VDEMbrInfo(const char* server, const char* member, MemberInfo* record,
                                    std::uint32_t flags) {
  return runPairExport(
      "VDEMbrInfo", kExportFailed, kExportNoMemory, server,
      [&]() -> std::uint16_t { return AdeMbrInfo(server, member, record, flags); },
      [&]() -> std::uint16_t { return memberInfo(kVdeVariant, server, member, record, flags); });
}
