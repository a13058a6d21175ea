// AdeBlockOpenPut: a put stream opened by the put request of a member.

#include <memory>
#include <string>

#include "common/request_protocol.h"
#include "platform/base/byte_order.h"
#include "registry/ktxccdlg.h"
#include "request/export_frame.h"
#include "request/ktxcreq.h"
#include "request/streams/transport/adecb.h"
#include "request/streams/transport/block_queue.h"
#include "request/streams/local/local_server.h"
#include "request/streams/members/member_stamp.h"
#include "request/streams/transfer/member_transfer.h"
#include "request/streams/lifecycle/open_variant.h"
#include "request/streams/lifecycle/put_stream.h"
#include "request/streams/transport/session.h"

namespace merl::request {

namespace {

const OpenVariant kOpenPutVariant{false, kClassicPolicy, "AdeOpenPut", "ADEOPENPUT", ""};

std::uint16_t openPut(const char* server, const char* member, const char* formatText,
                      std::uint32_t options, MemberStamp* stamp, BlockTicket slot, ADECB** out) {
  if (out == nullptr) return kAdeTransportFailed;
  *out = nullptr;
  if (stamp != nullptr && getU16BE(stamp->bytes) > kMemberStampMaxLength) return kAdeBadStamp;
  ADECB* made = nullptr;
  if (const std::uint16_t rc = newAdecb(kOpenPutVariant, &made); rc != kAdeOk) return rc;
  // Every failure from here on frees the stream: the caller gets none.
  std::unique_ptr<ADECB, void (*)(ADECB*)> adecb(made, AdeFreeADECB);
  adecb->opcode = kOpMemberWrite;
  adecb->openFlags = options;
  if (!isLocalServer(server)) setServer(*adecb, server);

  std::uint16_t rc;
  if (adecb->server[0] == '\0') {
    rc = AdeLocalOpenWrite(member, formatText, options, stamp, adecb.get());
  } else {
    // Until its request has gone out the stream has no put for its teardown to abandon.
    adecb->putEnded = true;
    BlockTurn turn(adecb->server, options, slot);
    if (turn.rc() != 0) return static_cast<std::uint16_t>(turn.rc());
    rc = AdeAcquireSession(adecb->server, options & kTransferSessionFlags, &adecb->channel);
    turn.release();  // the turn covers the acquisition only
    adecb->sessionTaken = rc == kAdeOk;
    if (rc != kAdeOk) return rc;
    if (!allocate(adecb->ioBuffer, kMemberIoBufferSize, "AdeOpenPut: Allocate I/O buffer"))
      return kAdeNoMemory;
    const std::string format = formatText != nullptr ? formatText : "";
    ServerXcb xcb = streamXcb(false, *adecb);
    PutRequest request(kClassicPolicy, format, member != nullptr ? member : "", xcb.get());
    request.head(options, member);
    request.tail(format, stamp);
    if (request.writer().rc() != kAdeOk) return request.writer().rc();
    rc = channelWrite(adecb->channel, request.writer().written(), 2);
    adecb->putEnded = rc != kAdeOk;
  }
  if (rc == kAdeOk) *out = adecb.release();
  return rc;
}

}  // namespace

}  // namespace merl::request

using namespace merl::request;

extern "C" std::uint16_t AdeBlockOpenPut(const char* server, const char* member,
                                         const char* formatText, std::uint32_t options,
                                         MemberStamp* stamp, BlockTicket slot, ADECB** out) {
  return runExport("AdeBlockOpenPut", kExportFailed, kExportNoMemory, [&]() -> std::uint16_t {
    return openPut(server, member, formatText, options, stamp, slot, out);
  });
}
