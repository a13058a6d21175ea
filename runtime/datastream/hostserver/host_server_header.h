#pragma once
// The 20-byte header that opens every host-server request and reply, and the ids that go in it.
//
//   0 U4 total length of the record, header included   12 U4 correlation id (1 in every request)
//   4 U2 header id (0)                                  16 U2 template length
//   6 U2 server id                                      18 U2 request or reply id
//   8 U4 instance (0)
// Big-endian on the wire.

#include "runtime/datastream/ds_item.h"
#include "runtime/datastream/wire_writer.h"

namespace hostserver {

inline constexpr U4 kHeaderLength = 20;

// Server ids.
inline constexpr U2 kCentralServer = 0xE000;
inline constexpr U2 kRemoteCommandServer = 0xE008;
inline constexpr U2 kSignonServer = 0xE009;

// Request ids.
inline constexpr U2 kExchangeRandomSeeds = 0x7001;
inline constexpr U2 kStartServer = 0x7002;
inline constexpr U2 kSignonExchangeAttributes = 0x7003;
inline constexpr U2 kChangePassword = 0x7005;
inline constexpr U2 kEndSignonServer = 0x7006;
inline constexpr U2 kRetrieveConversionTable = 0x1201;
inline constexpr U2 kCentralExchangeAttributes = 0x1301;
inline constexpr U2 kEndCentralServer = 0x1400;
inline constexpr U2 kRemoteCommandExchangeAttributes = 0x1001;
inline constexpr U2 kRunCommand = 0x1002;
inline constexpr U2 kCallProgram = 0x1003;
inline constexpr U2 kEndRemoteCommandServer = 0x1004;

// Reply id of a program call's output parameters.
inline constexpr U2 kCallProgramOutputReply = 0x8003;

// Code points of parameter items.
inline constexpr U2 kCpUserId = 0x1104;
inline constexpr U2 kCpPassword = 0x1105;
inline constexpr U2 kCpNewPassword = 0x110D;

// Every request carries this correlation id.
inline constexpr U4 kCorrelationId = 1;

}  // namespace hostserver

class HostServerHeader : public DsItem {
 public:
  HostServerHeader() = default;
  // A request's header: header id and instance 0, correlation id 1.
  HostServerHeader(U4 totalLength, U2 serverId, U2 templateLength, U2 requestId)
      : totalLength_(totalLength),
        serverId_(serverId),
        templateLength_(templateLength),
        requestId_(requestId) {}

  // Writes the 20 bytes.
  void write(WireWriter& out) const override;
  // Reads the 20 bytes at data[pos]; the decode error when fewer were received.
  void decompose(DsBytes data, U4& pos) override;
  U4 getLength() const override { return hostserver::kHeaderLength; }
  DsItem* clone() const override { return new HostServerHeader(*this); }

  U4 totalLength() const { return totalLength_; }
  U2 headerId() const { return headerId_; }
  U2 serverId() const { return serverId_; }
  U4 instance() const { return instance_; }
  U4 correlationId() const { return correlationId_; }
  U2 templateLength() const { return templateLength_; }
  U2 requestId() const { return requestId_; }

 private:
  U4 totalLength_ = 0;
  U2 headerId_ = 0;
  U2 serverId_ = 0;
  U4 instance_ = 0;
  U4 correlationId_ = hostserver::kCorrelationId;
  U2 templateLength_ = 0;
  U2 requestId_ = 0;
};
