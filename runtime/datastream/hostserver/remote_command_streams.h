#pragma once
// The remote-command server's attribute exchange and host commands.

#include <string>

#include "runtime/datastream/hostserver/host_message_area.h"
#include "runtime/datastream/hostserver/host_server_request.h"

// 34 bytes: the workstation CCSID at 20, the language code at 24 as four host-code digits chosen
// by that CCSID (932 2962, 949 2986, 936 2989, any other 2924), then U4 1 and U2 0.
class RemoteCommandExchangeAttributesRequest : public WorkstationCcsidRequest {
 public:
  // Without a CCSID, the translation manager's workstation CCSID is sent.
  explicit RemoteCommandExchangeAttributesRequest(
      std::optional<U2> workstationCcsid = std::nullopt);

 private:
  void composeBody(WireWriter& out) const override;
};

// Server CCSID U4 at 22, server version U4 at 30; pos is left unchanged.
class RemoteCommandExchangeAttributesReply : public HostServerReply {
 public:
  void decompose(DsBytes data, U4& pos) override;

  U4 serverCcsid() const { return serverCcsid_; }
  U4 serverVersion() const { return serverVersion_; }

 private:
  U4 serverCcsid_ = 0;
  U4 serverVersion_ = 0;
};

// 27 + n bytes: the command text, already in the host CCSID, in a 0x1101 item.
class RunCommandRequest : public HostServerRequest {
 public:
  // Copies `length` bytes of `command`. Throws IInvalidParameter for a command too long for the
  // request's 16-bit template length (more than 65528 bytes).
  RunCommandRequest(const char* command, U4 length);

  static constexpr U4 kMaxCommandLength = 0xFFFF - 7;

 private:
  void composeBody(WireWriter& out) const override;
  std::string command_;
};

// The host messages of a command (see host_messages.h): stored into the caller's area (may be
// null) after conversion from `hostCcsid`. decompose() reads the record at data[pos] and moves
// pos past it.
class RunCommandReply : public HostServerReply {
 public:
  RunCommandReply(HostMessageArea* messageArea, U2 hostCcsid)
      : messageArea_(messageArea), hostCcsid_(hostCcsid) {}

  void decompose(DsBytes data, U4& pos) override;
  // 0, or 0x30000008 when a host message had a severity above 0.
  U4 returnCode() const { return returnCode_; }

 private:
  HostMessageArea* messageArea_;
  U2 hostCcsid_;
  U4 returnCode_ = 0;
};
