// AdeGetFile and VDEGetFile: a whole member downloaded into a workstation file.

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "common/active_server_table.h"
#include "common/request_protocol.h"
#include "platform/base/byte_order.h"
#include "request/export_frame.h"
#include "request/ktxcreq.h"
#include "request/services/daemon/daemon_path.h"
#include "request/streams/transport/adecb.h"
#include "request/streams/transport/file_information.h"
#include "request/streams/transfer/member_file_writer.h"
#include "request/streams/transfer/member_transfer.h"
#include "request/streams/transfer/member_transfer_hooks.h"
#include "request/streams/lifecycle/open_variant.h"
#include "request/streams/transport/request_framing.h"
#include "request/streams/transfer/run_length.h"

namespace merl::request {

namespace {

const OpenVariant kAdeGetVariant{false, kClassicPolicy, "AdeGetFile", "ADEGETFILE", ""};
const OpenVariant kVdeGetVariant{true, kDaemonPolicy, "VDEGetFile", "VDEGETFILE", "VDEGETFILE"};

constexpr std::size_t kRequestRoom = 4096;
constexpr std::size_t kReplyRoom = 4096;
constexpr int kRecordRead = 4095;
// The daemon's reply block holds whole records of up to its size: read so, no record is cut
// without notice, and a long one is then taken as the channel would have delivered it.
constexpr int kDaemonRecordRead = 0x7000;
constexpr std::size_t kExpansionRoom = 4096;
// Room for a record translated from the host, however the translator grows it.
constexpr std::size_t kTextRoom = 2 * kExpansionRoom + 2;
constexpr std::size_t kLengthWord = 2;
constexpr std::uint32_t kAttributeSelector =
    kInfoBlockSize | kInfoRecordLength | kInfoFixedLength | kInfoBinary;
constexpr std::size_t kInfoRoom = 4096;
constexpr std::uint16_t kTextType = 0xFFFD;

// One read of the answer's records.
struct RecordRead {
  std::uint16_t rc = kAdeOk;  // nonzero: the transfer ends with it
  bool continued = false;     // the rest of the previous record
  bool overlong = false;      // a daemon record longer than a channel read
  std::span<const std::uint8_t> bytes;
};

RecordRead readRecord(const OpenVariant& variant, ADECB& adecb, std::vector<std::uint8_t>& buffer) {
  RecordRead read;
  int length = static_cast<int>(buffer.size());
  if (variant.daemon) {
    // A lost host connection is said as such, as on the channel.
    if (const std::uint16_t rc = daemonPath().spaceRead(buffer.data(), &length, &adecb);
        rc != kAdeOk)
      read.rc = rc == kAdeConnectionLost ? rc : std::uint16_t{kAdeStreamReadFailed};
    read.overlong = length > kRecordRead || adecb.recordCut;
  } else {
    int reply = 0;
    if (const int rc = IpcRead(adecb.channel, buffer.data(), &length, &reply); rc != 0)
      read.rc = channelFailureCode(rc);
    else if (reply == kIpcReplyMore)
      read.continued = true;
    else if (reply != kIpcReplyDone)
      read.rc = kAdeConnectionLost;  // the server end failed or has gone: no record came
  }
  if (read.rc == kAdeOk) read.bytes = {buffer.data(), static_cast<std::size_t>(length)};
  // Every record but a continuation starts with its length word; an empty read before the end
  // record means the answer broke off.
  if (read.rc == kAdeOk && !read.continued && read.bytes.size() < kLengthWord)
    read.rc = kAdeTransportFailed;
  return read;
}

// Records the member's record format on the local copy, when its file information is there.
void recordAttributes(const OpenVariant& variant, const char* server, const char* member,
                      const char* localFile, std::uint32_t options) {
  MemberTransferHooks& hooks = memberTransferHooks();
  char info[kInfoRoom] = {};
  const auto getInfo = variant.daemon ? hooks.vdeGetFileInfo : hooks.getFileInfo;
  // 295 carries the information too.
  if (const std::uint16_t rc = getInfo(server, member, kAttributeSelector, info, sizeof info);
      rc != kAdeOk && rc != kAdeCacheEmpty)
    return;
  // The binary form: u32 block size, u32 record length (workstation order), 'F' or 'V', NUL.
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(info);
  char blockSize[16];
  char recordLength[16];
  std::snprintf(blockSize, sizeof blockSize, "%d", static_cast<int>(getU32LE(bytes)));
  std::snprintf(recordLength, sizeof recordLength, "%d", static_cast<int>(getU32LE(bytes + 4)));
  const char format[2] = {info[8], '\0'};
  const char* names[4] = {".LRECL", nullptr, nullptr, nullptr};
  const char* values[3] = {recordLength, nullptr, nullptr};
  std::uint16_t lengths[3] = {static_cast<std::uint16_t>(std::strlen(recordLength) + 1), 0, 0};
  const std::uint16_t types[3] = {kTextType, kTextType, kTextType};
  if (options & kTransferAllAttributes) {
    names[1] = ".BLKSIZE";
    values[1] = blockSize;
    lengths[1] = static_cast<std::uint16_t>(std::strlen(blockSize) + 1);
    names[2] = ".RECFM";
    values[2] = format;
    lengths[2] = sizeof format;
  }
  PRXSetEAs(localFile, names, values, lengths, types);
}

// Reads the records up to the end record into the file. 0, 388 (a text record was cut), 259 (the
// file could not be written; the rest of the answer was read), or the failure that ended it.
std::uint16_t receiveRecords(const OpenVariant& variant, ADECB& adecb, MemberFileWriter& file,
                             std::uint32_t options, XCB* xcb) {
  const bool binary = options & kTransferBinary;
  const bool expand = (options & kTransferRunLength) && !binary;
  std::vector<std::uint8_t> record(variant.daemon ? kDaemonRecordRead : kRecordRead);
  std::vector<std::uint8_t> expanded(expand ? kExpansionRoom : 0);
  std::vector<char> text(binary ? 0 : kTextRoom + 1);
  bool first = true;
  bool cut = false;
  bool writeFailed = false;
  for (;;) {
    const RecordRead read = readRecord(variant, adecb, record);
    if (read.rc != kAdeOk) return read.rc;
    if (read.continued) {
      // A record longer than a read: its bytes follow on in binary mode; a text line is cut.
      if (binary)
        writeFailed = !file.write(read.bytes.data(), read.bytes.size());
      else
        cut = true;
      continue;
    }
    if (getU16BE(read.bytes.data()) == 0xFFFF) {
      // The host may end the records with a failure of its own after the end mark.
      if (read.bytes.size() >= 4 && getU16BE(read.bytes.data() + 2) != 0)
        return getU16BE(read.bytes.data() + 2);
      break;
    }
    if (writeFailed) continue;  // the rest of the answer is read and dropped
    std::span<const std::uint8_t> data = read.bytes.subspan(kLengthWord);
    if (binary) {
      writeFailed = !file.write(data.data(), data.size());
      cut = cut || adecb.recordCut;
      continue;
    }
    if (read.overlong) {
      data = data.first(kRecordRead - kLengthWord);
      cut = true;
    }
    if (expand) {
      bool whole = true;
      data = {expanded.data(), rleExpand(data, expanded, &whole)};
      cut = cut || !whole;
    }
    // The line feed goes in front, so the last line has none after it.
    text[0] = '\n';
    std::size_t produced = 0;
    if (const std::uint16_t rc = translateInto(
            variant.policy, kFromHost, {reinterpret_cast<const char*>(data.data()), data.size()},
            {text.data() + 1, kTextRoom}, xcb, &produced);
        rc != kAdeOk)
      return rc;
    const std::size_t skip = first ? 1 : 0;
    writeFailed = !file.write(text.data() + skip, produced + 1 - skip);
    first = false;
  }
  if (writeFailed) return kAdeLocalWriteFailed;
  return cut ? kAdeRecordCut : kAdeOk;
}

std::uint16_t getFile(const OpenVariant& variant, const char* server, const char* member,
                      char* localFile, std::uint32_t options, MemberStamp* stamp) {
  if (localFile == nullptr) return kAdeLocalOpenFailed;
  if (localFile[0] == '\0') {
    if (const std::uint16_t rc = AdeMapRemoteName(server, member, localFile); rc != kAdeOk)
      return rc;
  }
  TransferAdecb adecb(nullptr, AdeFreeADECB);
  std::uint16_t rc = beginTransfer(variant, server, options, adecb);
  if (rc != kAdeOk) return rc;
  // A daemon-path get is answered in a reply block, as a member read is.
  if (variant.daemon) adecb->opcode = kOpMemberRead;
  MemberFileWriter file;
  if (!file.open(localFile)) return kAdeLocalOpenFailed;

  ServerXcb xcbCopy = variant.xcb(*adecb);
  XCB* xcb = xcbCopy.get();
  std::vector<std::uint8_t> buffer(std::max(kRequestRoom, kReplyRoom));
  RequestWriter w(variant.policy, buffer, xcb);
  w.header(kRequestGetMember);
  w.u32(options & kHostFlagsMask);
  w.byte(static_cast<std::uint8_t>(options & kOpenModeBits));
  w.llString(member);
  if (w.rc() != kAdeOk) return w.rc();
  if (variant.daemon) {
    // The member name's translation sets the alias up; without a host CCSID it was refused.
    if (rc = aliasSetUpState(server); rc != kAdeOk) return rc;
  }
  w.u16(0);  // no second name
  if (w.rc() != kAdeOk) return w.rc();
  rc = variant.daemon ? daemonPath().sendRequest(adecb.get(), w.written().data(),
                                                 static_cast<std::uint16_t>(w.size()), "*YES      ")
                      : channelWrite(adecb->channel, w.written(), 2);
  if (rc != kAdeOk) return rc;
  int received = 0;
  if (rc = variant.receive(*adecb, buffer.data(), static_cast<int>(kReplyRoom), &received);
      rc != kAdeOk)
    return rc;
  if ((options & kOpenStamp) && stamp != nullptr) {
    if (rc = copyReplyStamp({buffer.data(), static_cast<std::size_t>(received)}, stamp);
        rc != kAdeOk)
      return rc;
  }

  // A download that fails, a cut record included, leaves the user's file as it was.
  if (rc = receiveRecords(variant, *adecb, file, options, xcb); rc != kAdeOk) return rc;
  if (!file.commit()) return kAdeLocalWriteFailed;
  // The session goes back first: the file information is a request of its own.
  adecb.reset();
  recordAttributes(variant, server, member, localFile, options);
  return kAdeOk;
}

}  // namespace

}  // namespace merl::request

using namespace merl::request;

extern "C" std::uint16_t AdeGetFile(const char* server, const char* member, char* localFile,
                                    std::uint32_t options, MemberStamp* stamp) {
  return runExport("AdeGetFile", kExportFailed, kExportFailed, [&]() -> std::uint16_t {
    return getFile(kAdeGetVariant, server, member, localFile, options, stamp);
  });
}

extern "C" std::uint16_t VDEGetFile(const char* server, const char* member, char* localFile,
                                    std::uint32_t options, MemberStamp* stamp) {
  return runPairExport(
      "VDEGetFile", kExportFailed, kExportFailed, server,
      [&]() -> std::uint16_t { return AdeGetFile(server, member, localFile, options, stamp); },
      [&]() -> std::uint16_t {
        return getFile(kVdeGetVariant, server, member, localFile, options, stamp);
      });
}
