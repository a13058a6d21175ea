// AdePutFile and VDEPutFile: a workstation file uploaded into a whole member.

#include <cstring>
#include <string>
#include <vector>

#include "common/active_server_table.h"
#include "common/request_protocol.h"
#include "platform/base/byte_order.h"
#include "platform/ktxcglob/shared_data.h"
#include "registry/active_entry.h"
#include "registry/ktxccdlg.h"
#include "request/export_frame.h"
#include "request/ktxcreq.h"
#include "request/services/daemon/daemon_path.h"
#include "request/streams/transport/adecb.h"
#include "request/streams/transfer/member_file_reader.h"
#include "request/streams/members/member_stamp.h"
#include "request/streams/transfer/member_transfer.h"
#include "request/streams/transfer/member_transfer_hooks.h"
#include "request/streams/lifecycle/open_variant.h"
#include "request/streams/transport/reply_readers.h"
#include "request/streams/transport/request_framing.h"
#include "request/streams/transfer/run_length.h"

namespace merl::request {

namespace {

const OpenVariant kAdePutVariant{false, kClassicPolicy, "AdePutFile", "ADEPUTFILE", ""};
const OpenVariant kVdePutVariant{true, kDaemonPolicy, "VDEPutFile", "VDEPUTFILE", "VDEPUTFILE"};

constexpr char kNoRequestOption[] = "*NO       ";
constexpr int kReplyRoom = 4097;
constexpr std::uint16_t kAttributeRoom = 4097;
constexpr std::size_t kLengthWord = 2;
// Room for a line translated to the host, however the translator grows it, and then coded.
constexpr std::size_t kTextRoom = 2 * kMemberRecordMax;
constexpr std::size_t kFrameRoom = kLengthWord + rleCompressedSize(kTextRoom);

// The record-format text from the local file's attributes, e.g. "RECFM=F LRECL=92 BLKSZ=4096";
// an attribute that is missing or empty adds nothing.
std::string formatText(const char* localFile) {
  std::string text;
  std::vector<char> value(kAttributeRoom);
  for (auto [attribute, keyword] :
       {std::pair{".RECFM", "RECFM="}, {".LRECL", "LRECL="}, {".BLKSIZE", "BLKSZ="}}) {
    std::uint16_t length = kAttributeRoom;
    if (PRXGetEA(localFile, attribute, nullptr, value.data(), &length) != kAdeOk ||
        value[0] == '\0')
      continue;
    if (!text.empty()) text += ' ';
    text += keyword;
    text += value.data();
  }
  return text;
}

// Sets the server's putActive while the final request of a daemon put runs; cleared on every way
// out, so the download of reply spaces never waits on a put that has ended.
class PutActive {
 public:
  explicit PutActive(const char* server) : server_(server) { set(1); }
  ~PutActive() { set(0); }
  PutActive(const PutActive&) = delete;
  PutActive& operator=(const PutActive&) = delete;

 private:
  void set(std::uint8_t value) {
    registry::withActiveEntry(
        server_, [&](ActTabEntry& entry) { entry.xcb.putActive = value; },
        registry::Generation::kKept);
  }
  const char* server_;
};

// Sends the file's records, each as [u16 length][bytes]. 0, or the failure that ended the
// sending: 259 when the file could not be read to its end.
std::uint16_t sendRecords(const OpenVariant& variant, ADECB& adecb, MemberFileReader& file,
                          std::uint32_t options, XCB* xcb) {
  const bool binary = options & kTransferBinary;
  const bool compress = (options & kTransferRunLength) && !binary;
  std::vector<std::uint8_t> frame(kFrameRoom);
  std::vector<std::uint8_t> text(compress ? kTextRoom : 0);
  auto send = [&](std::span<const std::uint8_t> bytes) -> std::uint16_t {
    if (variant.daemon)
      return daemonPath().sendRequest(&adecb, bytes.data(),
                                      static_cast<std::uint16_t>(bytes.size()), kNoRequestOption);
    return channelWrite(adecb.channel, bytes, 1);
  };
  // The alias's set-up is looked at after each translation until it has once been found done:
  // the first translation of a put may be the one that sets it up.
  bool setUp = !variant.daemon;
  std::span<const char> line;
  while (file.next(&line)) {
    std::size_t size = line.size();
    if (binary) {
      std::memcpy(frame.data() + kLengthWord, line.data(), size);
    } else {
      // Uncoded text is translated straight into the frame.
      auto* target = compress ? text.data() : frame.data() + kLengthWord;
      if (const std::uint16_t rc =
              translateInto(variant.policy, kToHost, line,
                            {reinterpret_cast<char*>(target), kTextRoom}, xcb, &size);
          rc != kAdeOk)
        return rc;
      if (!setUp) {
        if (const std::uint16_t rc = aliasSetUpState(adecb.server); rc != kAdeOk) return rc;
        setUp = true;
      }
      if (compress) size = rleCompress({text.data(), size}, {frame.data() + kLengthWord, size * 2});
    }
    putU16BE(frame.data(), static_cast<std::uint16_t>(size));
    if (const std::uint16_t rc = send({frame.data(), kLengthWord + size}); rc != kAdeOk) return rc;
  }
  return file.failed() ? kAdeLocalWriteFailed : kAdeOk;
}

// Ends the records with the end record. A file that could not be read to its end must not
// become the member: the daemon variant then sends neither the end record nor the request, so the
// upload never becomes the member; on the classic variant the records already sent cannot be taken
// back, so they end with the abandon mark, on which the host drops the put, and its refusal is
// read to keep the channel in step.
std::uint16_t endRecords(const OpenVariant& variant, ADECB& adecb, std::uint16_t rc) {
  if (rc == kAdeLocalWriteFailed) {
    if (!variant.daemon && channelWrite(adecb.channel, kAbandonRecord, 2) == kAdeOk) {
      std::vector<std::uint8_t> reply(kReplyRoom);
      int received = 0;
      (void)AdeReceiveReply(adecb.channel, reply.data(), kReplyRoom, &received);
    }
    return rc;
  }
  if (rc != kAdeOk) return rc;
  if (variant.daemon)
    return daemonPath().sendRequest(&adecb, kEndRecord, sizeof kEndRecord, kNoRequestOption);
  return channelWrite(adecb.channel, kEndRecord, 2);
}

std::uint16_t putFile(const OpenVariant& variant, const char* server, const char* localFile,
                      char* member, std::uint32_t options, MemberStamp* stamp) {
  if (stamp != nullptr && getU16BE(stamp->bytes) > kMemberStampMaxLength) return kAdeBadStamp;
  if (localFile == nullptr || member == nullptr) return kAdeLocalOpenFailed;
  if (member[0] == '\0') {
    if (const std::uint16_t rc = AdeMapLocalName(server, localFile, member); rc != kAdeOk)
      return rc;
  }
  const std::string format = formatText(localFile);
  MemberFileReader file;
  if (!file.open(localFile, options & kTransferBinary)) return kAdeLocalOpenFailed;
  TransferAdecb adecb(nullptr, AdeFreeADECB);
  std::uint16_t rc = beginTransfer(variant, server, options, adecb);
  if (rc != kAdeOk) return rc;
  ServerXcb xcbCopy = variant.xcb(*adecb);
  XCB* xcb = xcbCopy.get();

  PutRequest request(variant.policy, format, member, xcb);
  RequestWriter& w = request.writer();
  std::vector<std::uint8_t> reply(kReplyRoom);
  int received = 0;
  if (!variant.daemon) {
    // The request and the records stay in the channel's write buffer until it sends them in
    // blocks; the end record completes the request.
    request.head(options, member);
    request.tail(format, stamp);
    if (w.rc() != kAdeOk) return w.rc();
    if (rc = channelWrite(adecb->channel, w.written(), 1); rc != kAdeOk) return rc;
    if (rc = endRecords(variant, *adecb, sendRecords(variant, *adecb, file, options, xcb));
        rc != kAdeOk)
      return rc;
    rc = AdeReceiveReply(adecb->channel, reply.data(), kReplyRoom, &received);
  } else {
    // The records go first, into the host's upload space; the request then has it stored.
    adecb->spacePos = 1;
    if (rc = endRecords(variant, *adecb, sendRecords(variant, *adecb, file, options, xcb));
        rc != kAdeOk)
      return rc;
    request.head(options, member);
    if (w.rc() != kAdeOk) return w.rc();
    if (rc = aliasSetUpState(server); rc != kAdeOk) return rc;
    request.tail(format, stamp);
    if (w.rc() != kAdeOk) return w.rc();
    adecb->spacePos = 0;
    PutActive active(server);
    adecb->userSpaceReply = true;
    if (rc = daemonPath().sendRequest(adecb.get(), w.written().data(),
                                      static_cast<std::uint16_t>(w.size()), kNoRequestOption);
        rc != kAdeOk)
      return rc;
    rc = VDEReceiveReply(reply.data(), kReplyRoom, adecb.get(), &received);
  }
  if (rc != kAdeOk) return rc;
  if (stamp != nullptr)
    rc = copyReplyStamp({reply.data(), static_cast<std::size_t>(received)}, stamp);
  return rc;
}

}  // namespace

}  // namespace merl::request

using namespace merl::request;

extern "C" std::uint16_t AdePutFile(const char* server, const char* localFile, char* member,
                                    std::uint32_t options, MemberStamp* stamp) {
  return runExport("AdePutFile", kExportFailed, kExportFailed, [&]() -> std::uint16_t {
    return putFile(kAdePutVariant, server, localFile, member, options, stamp);
  });
}

extern "C" std::uint16_t VDEPutFile(const char* server, const char* localFile, char* member,
                                    std::uint32_t options, MemberStamp* stamp) {
  return runPairExport(
      "VDEPutFile", kExportFailed, kExportFailed, server,
      [&]() -> std::uint16_t { return AdePutFile(server, localFile, member, options, stamp); },
      [&]() -> std::uint16_t {
        {
          merl::KtxcglobLock lock;
          if (!lock.held() || SMSDLGactive(server) == nullptr) return kAdeTransportFailed;
        }
        return putFile(kVdePutVariant, server, localFile, member, options, stamp);
      });
}
