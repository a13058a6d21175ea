// AdeClosePut: the end of a put stream on either variant, with the member's new stamp.

#include <cstring>
#include <string>

#include "common/request_protocol.h"
#include "platform/base/byte_order.h"
#include "request/export_frame.h"
#include "request/ktxcreq.h"
#include "request/services/daemon/daemon_path.h"
#include "request/services/daemon/daemon_transport.h"
#include "request/streams/lifecycle/put_stream.h"
#include "request/streams/local/local_server.h"
#include "request/streams/transfer/member_transfer.h"
#include "request/streams/transport/adecb.h"
#include "request/streams/transport/internal_error.h"
#include "request/streams/transport/reply_readers.h"

namespace merl::request {

namespace {

constexpr int kFinalReplySize = 32;
constexpr char kNoOption[] = "*NO       ";
constexpr char kLineEnd[] = "\r\n";

// The stamp of a workstation file: its LocalDateTime, as a stamp field that its next put stream
// can be opened with.
void localStamp(const LocalDateTime& when, MemberStamp* stamp) {
  std::memset(stamp->bytes, 0, sizeof stamp->bytes);
  putU16BE(stamp->bytes, static_cast<std::uint16_t>(when.size()));
  std::memcpy(stamp->bytes + 2, when.data(), when.size());
}

}  // namespace

std::uint16_t awaitDaemonWork(const ADECB& adecb) {
  switch (awaitAliasWork(adecb.server, adecb.daemon)) {
    case AliasWork::kBusy:
      return kAdeTransportFailed;
    case AliasWork::kDaemonEnded:
      adeInternalError(std::string("AdeClosePut:the daemon ended before it stored the member of "
                                   "server ") +
                       adecb.server);
      return kAdeConnectionLost;
    default:
      return kAdeOk;
  }
}

std::uint16_t finishPut(ADECB& adecb, MemberStamp* stamp) {
  const bool daemon = onDaemonVariant(adecb);
  // The last line needs no CR LF of its own: the close ends it. Every byte of it is data, a
  // 0x1A included.
  std::uint16_t rc = kAdeOk;
  if (adecb.bufferedBytes > 0) rc = writeStream(&adecb, kLineEnd, 2, nullptr);
  if (rc != kAdeOk) return rc;
  std::uint8_t reply[kFinalReplySize];
  int received = 0;
  if (daemon) {
    // The end record goes to the host program of the writes, which stores the member and leaves
    // its answer; the answer is read once the daemon has carried out every write before it.
    becomeWriteRequest(adecb);
    rc = daemonPath().sendRequest(&adecb, kEndRecord, sizeof kEndRecord, kNoOption);
    if (rc == kAdeOk) rc = awaitDaemonWork(adecb);
    if (rc == kAdeOk) rc = VDEReceiveReply(reply, kFinalReplySize, &adecb, &received);
  } else {
    // The end record also sends the records that text-stream writes left in the channel's
    // write buffer.
    adecb.putEnded = true;
    rc = channelWrite(adecb.channel, kEndRecord, 2);
    if (rc == kAdeOk) rc = AdeReceiveReply(adecb.channel, reply, kFinalReplySize, &received);
  }
  if (rc != kAdeOk || stamp == nullptr) return rc;
  return copyReplyStamp({reply, static_cast<std::size_t>(received)}, stamp);
}

}  // namespace merl::request

using namespace merl::request;

extern "C" std::uint16_t AdeClosePut(ADECB* stream, MemberStamp* stamp) {
  return runExport("AdeClosePut", kExportFailed, kExportNoMemory, [&]() -> std::uint16_t {
    if (stream == nullptr) return kAdeOk;
    if (stream->opcode != kOpMemberWrite) return kAdeWrongStream;
    std::uint16_t rc;
    if (stream->server[0] == '\0') {
      LocalDateTime when{};
      rc = AdeLocalClosePut(stream, when.data());
      if (stamp != nullptr && (rc == kAdeOk || rc == kLocalChanged)) localStamp(when, stamp);
    } else {
      rc = finishPut(*stream, stamp);
    }
    AdeFreeADECB(stream);
    return rc;
  });
}
