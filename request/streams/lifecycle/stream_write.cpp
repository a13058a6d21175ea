// AdeWrite and VDEWrite: the records and text lines of a put stream, and the data of the
// language-service streams (opcodes 18 and 19).

#include <algorithm>
#include <array>
#include <cstring>
#include <span>
#include <string_view>
#include <vector>

#include "common/request_protocol.h"
#include "platform/base/byte_order.h"
#include "registry/ktxccdlg.h"
#include "request/export_frame.h"
#include "request/ktxcreq.h"
#include "request/services/daemon/daemon_path.h"
#include "request/streams/transport/adecb.h"
#include "request/streams/local/local_server.h"
#include "request/streams/transfer/member_transfer.h"
#include "request/streams/lifecycle/open_variant.h"
#include "request/streams/lifecycle/put_stream.h"
#include "request/streams/transport/request_framing.h"

namespace merl::request {

namespace {

constexpr std::size_t kLanguageRecordSize = 22;
constexpr char kNoOption[] = "*NO       ";
constexpr int kMoreFollows = 1;          // IpcWrite: gathered in the channel's write buffer
constexpr int kFlush = 2;                // IpcWrite: the request is complete
constexpr std::uint16_t kAltToHost = 2;  // translation to the host, the open's option 0x40
constexpr std::size_t kLengthWord = 2;
constexpr std::string_view kLineEnd = "\r\n";

class StreamWriter {
 public:
  explicit StreamWriter(ADECB& adecb)
      : adecb_(adecb),
        daemon_(onDaemonVariant(adecb)),
        policy_(daemon_ ? kDaemonPolicy : kClassicPolicy),
        xcb_(streamXcb(daemon_, adecb)),
        xlateFlags_((adecb.openFlags & kOpenTranslateAlt) ? kAltToHost : kToHost) {}

  // Record mode: the data is one record.
  std::uint16_t record(std::span<const char> data) {
    if (data.size() > kPutRecordMax) return kAdeRecordTooLong;
    return sendRecord(data, kFlush);
  }

  // Text-stream mode: each line ended by CR LF is one record; the start of a line without its
  // CR LF waits in ioBuffer for the next write or the close.
  std::uint16_t text(std::span<const char> data) {
    if (data.empty()) return kAdeOk;
    std::vector<char>& waiting = adecb_.ioBuffer;
    if (adecb_.bufferedBytes > 0) {
      std::size_t n = adecb_.bufferedBytes;
      std::size_t taken = 0;
      if (waiting[n - 1] == '\r' && !data.empty() && data.front() == '\n') {
        --n;  // a CR that ended the last write and the LF that starts this one end the line
        taken = 1;
      } else {
        const std::size_t end = lineEnd(data);
        if (end == std::string_view::npos) return keep(data);
        if (n + end > kPutRecordMax) return kAdeRecordTooLong;
        std::copy_n(data.begin(), end, waiting.begin() + static_cast<std::ptrdiff_t>(n));
        n += end;
        taken = end + kLineEnd.size();
      }
      const std::uint16_t rc = sendRecord({waiting.data(), n}, kMoreFollows);
      adecb_.bufferedBytes = 0;
      if (rc == kAdeTranslationFailed) return rc;
      if (rc != kAdeOk) return flushAfter(rc);
      data = data.subspan(taken);
    }
    while (!data.empty()) {
      const std::size_t end = lineEnd(data);
      if (end == std::string_view::npos) return keep(data);
      if (end > kPutRecordMax) return kAdeRecordTooLong;
      const std::uint16_t rc = sendRecord(data.first(end), kMoreFollows);
      if (rc == kAdeTranslationFailed) return rc;
      if (rc != kAdeOk) return flushAfter(rc);
      data = data.subspan(end + kLineEnd.size());
    }
    return kAdeOk;
  }

  // Opcode 18: the first 22 bytes, translated in place, as they are.
  std::uint16_t languageRecord(std::span<const char> data) {
    // Fewer bytes than the record would be read past the caller's data.
    if (data.size() < kLanguageRecordSize) return kAdeTransportFailed;
    std::array<char, kLanguageRecordSize> record{};
    std::size_t produced = 0;
    if (translateInto(policy_, xlateFlags_, data.first(kLanguageRecordSize), record, xcb_.get(),
                      &produced) != kAdeOk)
      return kAdeTranslationFailed;
    return send({reinterpret_cast<const std::uint8_t*>(record.data()), record.size()}, kFlush);
  }

  // Opcode 19: the data as one LL string in the host's CCSID, exactly `length` bytes of it.
  std::uint16_t languageText(std::span<const char> data) {
    std::vector<std::uint8_t> bytes(kLengthWord + 3 * data.size());
    RequestWriter w(policy_, bytes, xcb_.get());
    if (data.empty())
      w.u16(0);  // a length of 0 would have the writer take the text up to a NUL
    else
      w.llString(data.data(), static_cast<std::uint16_t>(data.size()));
    if (w.rc() != kAdeOk) return w.rc();
    return send(w.written(), kFlush);
  }

 private:
  static std::size_t lineEnd(std::span<const char> data) {
    return std::string_view(data.data(), data.size()).find(kLineEnd);
  }

  // Keeps the start of a line for the next write. It may end in the CR of its CR LF, which the
  // next write's LF completes.
  std::uint16_t keep(std::span<const char> data) {
    const std::size_t n = adecb_.bufferedBytes;
    const std::size_t room = kPutRecordMax + (data.back() == '\r' ? 1 : 0);
    if (n + data.size() > room) return kAdeRecordTooLong;
    std::copy(data.begin(), data.end(), adecb_.ioBuffer.begin() + static_cast<std::ptrdiff_t>(n));
    adecb_.bufferedBytes = static_cast<std::uint16_t>(n + data.size());
    return kAdeOk;
  }

  // A record as [u16 big-endian length][text in the host's CCSID].
  std::uint16_t sendRecord(std::span<const char> text, int flag) {
    std::array<std::uint8_t, kLengthWord + kPutRecordMax> frame;
    std::size_t produced = 0;
    if (translateInto(policy_, xlateFlags_, text,
                      {reinterpret_cast<char*>(frame.data() + kLengthWord), kPutRecordMax},
                      xcb_.get(), &produced) != kAdeOk)
      return kAdeTranslationFailed;
    putU16BE(frame.data(), static_cast<std::uint16_t>(produced));
    return send({frame.data(), kLengthWord + produced}, flag);
  }

  std::uint16_t send(std::span<const std::uint8_t> bytes, int flag) {
    if (!daemon_) return channelWrite(adecb_.channel, bytes, flag);
    return daemonPath().sendRequest(&adecb_, bytes.data(), static_cast<std::uint16_t>(bytes.size()),
                                    kNoOption);
  }

  // After a failed send the request is flushed with a zero-length write. A flush that goes
  // through does not make the lost line a success: the send's failure stays the result.
  std::uint16_t flushAfter(std::uint16_t failure) {
    const std::uint16_t rc = send({}, kFlush);
    return rc != kAdeOk ? rc : failure;
  }

  ADECB& adecb_;
  const bool daemon_;
  const VariantPolicy& policy_;
  ServerXcb xcb_;
  const std::uint16_t xlateFlags_;
};

bool isLocalStream(const ADECB& adecb) { return adecb.server[0] == '\0'; }

}  // namespace

bool onDaemonVariant(const ADECB& adecb) { return adecb.programName[0] != '\0'; }

void becomeWriteRequest(ADECB& adecb) {
  if (std::memcmp(adecb.programName, kWriteProgram, kProgramNameSize) == 0) return;
  if (adecb.userSpaceReply) std::memcpy(adecb.openProgram, adecb.programName, kProgramNameSize);
  std::memcpy(adecb.programName, kWriteProgram, kProgramNameSize);
  adecb.userSpaceReply = true;
}

std::uint16_t writeStream(ADECB* adecb, const void* data, std::uint16_t length,
                          std::uint16_t* written) {
  if (adecb == nullptr) return kAdeUnknownStream;
  const std::uint8_t opcode = adecb->opcode;
  if (opcode != kOpMemberWrite && opcode != kOpLanguageStream && opcode != kOpLanguageWrite)
    return kAdeUnknownStream;
  if (isLocalStream(*adecb)) {
    std::uint16_t taken = 0;
    const std::uint16_t rc = AdeLocalWriteRecord(adecb, data, length, &taken);
    if (written != nullptr) *written = taken;
    return rc;
  }
  if (written != nullptr) *written = length;
  if (data == nullptr && length != 0) return kAdeTransportFailed;
  const std::span<const char> bytes(static_cast<const char*>(data), length);
  if (onDaemonVariant(*adecb)) becomeWriteRequest(*adecb);
  StreamWriter writer(*adecb);
  if (opcode == kOpLanguageStream) return writer.languageRecord(bytes);
  if (opcode == kOpLanguageWrite) return writer.languageText(bytes);
  // A put stream always has its line buffer: the open made it.
  if (adecb->ioBuffer.size() < kPutRecordMax + kLineEnd.size()) return kAdeTransportFailed;
  return (adecb->openFlags & kOpenStreamMode) ? writer.text(bytes) : writer.record(bytes);
}

}  // namespace merl::request

using namespace merl::request;

extern "C" std::uint16_t AdeWrite(ADECB* stream, const void* data, std::uint16_t length,
                                  std::uint16_t* written) {
  return runExport("AdeWrite", kExportFailed, kExportNoMemory, [&]() -> std::uint16_t {
    return writeStream(stream, data, length, written);
  });
}

// The stream knows its variant: one that a daemon-path open made on a daemon-served server writes
// through the daemon, any other as AdeWrite does.
extern "C" std::uint16_t VDEWrite(ADECB* stream, const void* data, std::uint16_t length,
                                  std::uint16_t* written) {
  return runExport("VDEWrite", kExportFailed, kExportNoMemory, [&]() -> std::uint16_t {
    return writeStream(stream, data, length, written);
  });
}
