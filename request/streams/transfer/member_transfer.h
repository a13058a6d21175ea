#pragma once
// What the whole-member get and put (AdeGetFile, VDEGetFile, AdePutFile, VDEPutFile, declared in
// request/ktxcreq.h) share: their options, the ADECB that holds a transfer's session, the
// put request, the stamp of a reply and the checks of the daemon variant.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "common/request_protocol.h"
#include "request/ktxcreq.h"
#include "request/streams/transport/adecb.h"
#include "request/streams/transport/channel_failure.h"
#include "request/streams/transport/request_framing.h"

namespace merl::request {

// Options of a transfer; the low byte goes to the session, the rest to the host.
inline constexpr std::uint32_t kTransferSessionFlags = 0xFF;
inline constexpr std::uint32_t kTransferRunLength = 0x100;  // text mode only
inline constexpr std::uint32_t kTransferBinary = 0x200;
inline constexpr std::uint32_t kTransferAllAttributes = 0x10000000;  // get: also .BLKSIZE, .RECFM

// Where the stamp field stands in the reply of a get and of a put.
inline constexpr std::size_t kTransferStampOffset = 14;
// The end record of a member's records.
inline constexpr std::uint8_t kEndRecord[2] = {0xFF, 0xFF};
// The end of an upload whose file could not be read to its end: the end record followed by the
// nonzero code 259, on which the host drops the put and keeps the member as it was.
inline constexpr std::uint8_t kAbandonRecord[4] = {0xFF, 0xFF, 0x01, 0x03};

// The ADECB of a transfer: on the classic variant it holds the channel, on the daemon variant the
// request's blocks; either way the session. Freed with AdeFreeADECB, which gives all of it back.
using TransferAdecb = std::unique_ptr<ADECB, void (*)(ADECB*)>;

struct OpenVariant;

// The put request of a member (a whole-member put, a put stream): header, options with the low
// byte cleared, mode byte 0, member; then the record-format text and the stamp (an empty field
// for none). The daemon variant puts the head before it has the rest.
class PutRequest {
 public:
  PutRequest(const VariantPolicy& policy, const std::string& format, const char* member, XCB* xcb);
  void head(std::uint32_t options, const char* member);
  void tail(const std::string& format, const MemberStamp* stamp);
  RequestWriter& writer() { return writer_; }

 private:
  std::vector<std::uint8_t> bytes_;
  RequestWriter writer_;
};

// Makes the transfer's ADECB for the server on the variant into `adecb` and acquires the server's
// session with the low byte of `options`: 0, or 13 or the session's code.
std::uint16_t beginTransfer(const OpenVariant& variant, const char* server, std::uint32_t options,
                            TransferAdecb& adecb);

// Copies the reply's stamp field (`reply` holds the bytes received) into `stamp`: 0, or 389 when
// the reply does not hold a whole field of at most 14 bytes.
std::uint16_t copyReplyStamp(std::span<const std::uint8_t> reply, MemberStamp* stamp);

// Daemon variant: 0 while the alias of the server is set up (its connection record has a host
// CCSID), else the record's setupState (133 without a record, or a state of 0).
std::uint16_t aliasSetUpState(const char* server);

}  // namespace merl::request
