#include "runtime/datastream/hostserver/remote_command_streams.h"

#include <string>

#include "platform/base/i_exception.h"
#include "runtime/datastream/hostserver/host_messages.h"

using namespace hostserver;

namespace {

// The language code as four host-code digits.
U4 languageCode(U2 workstationCcsid) {
  switch (workstationCcsid) {
    case 932:
      return 0xF2F9F6F2;  // 2962
    case 949:
      return 0xF2F9F8F6;  // 2986
    case 936:
      return 0xF2F9F8F9;  // 2989
    default:
      return 0xF2F9F2F4;  // 2924
  }
}

}  // namespace

RemoteCommandExchangeAttributesRequest::RemoteCommandExchangeAttributesRequest(
    std::optional<U2> workstationCcsid)
    : WorkstationCcsidRequest(kRemoteCommandServer, kRemoteCommandExchangeAttributes, 34,
                              workstationCcsid) {}

void RemoteCommandExchangeAttributesRequest::composeBody(WireWriter& out) const {
  const U2 ccsid = workstationCcsid();
  out.u4(ccsid);
  out.u4(languageCode(ccsid));
  out.u4(1);
  out.u2(0);
}

void RemoteCommandExchangeAttributesReply::decompose(DsBytes data, U4& pos) {
  const DsBytes record = recordAt(data, pos);
  serverCcsid_ = u4At(record, 22, "server CCSID");
  serverVersion_ = u4At(record, 30, "server version");
}

RunCommandRequest::RunCommandRequest(const char* command, U4 length)
    : HostServerRequest(kRemoteCommandServer, kRunCommand,
                        length > kMaxCommandLength ? 0 : 27 + length) {
  if (length > kMaxCommandLength)
    throw located(IInvalidParameter("A host command of " + std::to_string(length) +
                                    " bytes is too long; at most " +
                                    std::to_string(kMaxCommandLength) + " are possible."));
  command_.assign(command, length);
}

void RunCommandRequest::composeBody(WireWriter& out) const {
  out.u1(0);
  auto ll = out.beginLength32();
  out.u2(0x1101);
  out.bytes(command_.data(), command_.size());
}

void RunCommandReply::decompose(DsBytes data, U4& pos) {
  const DsBytes record = recordAt(data, pos);
  returnCode_ = decodeHostMessages(record, messageArea_, hostCcsid_);
  pos += static_cast<U4>(record.size());
}
