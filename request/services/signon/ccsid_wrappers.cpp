// VDEGetRelatedDefaultCCSID and VDEGetESCSEPElements: QTQGRDC and QTQGESP with sign-on and the
// local shadow-file cache in front; the encoding elements also over a classic server's channel.

#include "request/services/signon/ccsid_wrappers.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <span>
#include <string>

#include "common/active_server_table.h"
#include "common/host_api_formats.h"
#include "common/request_protocol.h"
#include "platform/base/byte_order.h"
#include "platform/ktxcglob/ipc_channel.h"
#include "platform/ktxcglob/shared_data.h"
#include "registry/ktxccdlg.h"
#include "request/export_frame.h"
#include "request/ktxcreq.h"
#include "request/services/daemon/daemon_path.h"
#include "request/services/signon/remote_host_apis.h"
#include "request/services/signon/remote_program.h"
#include "request/streams/lifecycle/open_variant.h"
#include "request/streams/transport/reply_readers.h"
#include "request/streams/transport/request_framing.h"
#include "request/streams/admin/active_servers.h"
#include "request/streams/transport/session.h"
#include "request/streams/cache/shadow_record_file.h"
#include "request/streams/lifecycle/stream_hooks.h"

using merl::request::kExportFailed;
using merl::request::kExportNoMemory;
using merl::request::runExport;

namespace merl::request {
namespace {

using hostapi::kEncodingElementsLength;
using hostapi::kFeedbackLength;
using hostapi::kMaxEncodingElements;

constexpr std::uint32_t kUseCache = 0x10;
constexpr std::uint32_t kRefreshCache = 0x80;

constexpr std::uint16_t kNoOutput = 768;
constexpr std::uint16_t kEmptyShadowFile = 291;
constexpr std::uint16_t kClassicSessionFailed = 32668;
constexpr std::uint8_t kMinimumHostClass = 6;

constexpr std::uint8_t kRelatedCcsidKind = 9;
constexpr std::uint8_t kEncodingElementsKind = 10;

// The records of the shadow files: numbers little-endian, the feedback last.
//   related default CCSID: [related CCSID u32][feedback 12]
//   encoding elements:     [count u32][value u32][128 element bytes][feedback 12]
constexpr std::size_t kRelatedCcsidRecord = 4 + kFeedbackLength;
constexpr std::size_t kElementsOffset = 8;

// The classic answer {2,7}: from offset 8 of the reply record, count and value (u32), the 128
// element bytes and the feedback, all as the host sends them.
constexpr std::size_t kClassicAnswerOffset = kReplyCodeOffset;
constexpr std::size_t kClassicReplySize = kClassicAnswerOffset + kEncodingElementsRecord;
constexpr int kClassicReplyRoom = 1024;

// The cache's write reports carry this name for both wrappers.
constexpr char kWriteReportName[] = "VDEGetRelatedDefaultCCSID";

void putFeedback(std::uint8_t* at, const CcsidFeedback& feedback) {
  putU16LE(at, feedback.feedbackClass);
  putU16LE(at + 2, feedback.code);
  putU32LE(at + 4, feedback.reserved1);
  putU32LE(at + 8, feedback.reserved2);
}

// The return code of a record's feedback: 0, or 768 + 16 × class + code.
std::uint16_t recordFeedbackCode(std::span<const std::uint8_t> record) {
  const std::uint8_t* at = record.data() + record.size() - kFeedbackLength;
  return feedbackCode({getU16LE(at), getU16LE(at + 2), getU32LE(at + 4), getU32LE(at + 8)});
}

// One wrapper's answer, as its shadow file keeps it.
struct CachedAnswer {
  const char* name;  // the wrapper's, for the read reports
  std::uint8_t kind;
  std::array<std::uint32_t, 3> key;
  std::span<std::uint8_t> record;
};

// Reads the one record of the shadow file into the answer's record: 0, 291 for an empty file,
// 707 after a report, or the record reader's 133.
std::uint16_t readCached(const CachedAnswer& answer, const std::string& path) {
  const std::string prefix = std::string(answer.name) + ": LSF ";
  auto length = static_cast<std::uint16_t>(answer.record.size());
  const std::uint16_t rc = readShadowFileRecord(prefix, path, answer.record.data(), &length);
  if (rc == kAdeEndOfData) return kEmptyShadowFile;
  if (rc == kAdeShadowFileFailed || rc == kAdeTransportFailed) return rc;
  if (rc == kAdeOk && length == answer.record.size()) return kAdeOk;
  reportCache(prefix + "FREAD, BAD DATA SIZE FROM %s.", 0, path);
  return kAdeShadowFileFailed;
}

// Writes the answer's record as the whole shadow file: 0, 707 after a report, or the record
// writer's 133.
std::uint16_t writeCached(const CachedAnswer& answer, const std::string& path) {
  return writeShadowFileRecord(std::string(kWriteReportName) + ": LSF ", "(CHKOUT)", "DATA", path,
                               answer.record.data(),
                               static_cast<std::uint16_t>(answer.record.size()));
}

// The frame of both wrappers. Without the cache (flags without 0x10) `fetch` asks the host,
// delivers the outputs and fills the record. With it, a known key is answered from its shadow
// file (`deliver` hands the record's outputs out); a new key (709) or a refresh (0x80) is fetched
// and its record written to the shadow file. The result is the fetch's failure, else the
// feedback's code, else the cache's code (0, or 709 for a new shadow file).
template <typename Fetch, typename Deliver>
std::uint16_t answerWithCache(const char* server, const CachedAnswer& answer, std::uint32_t flags,
                              Fetch fetch, Deliver deliver) {
  std::string path;
  std::uint16_t code = kAdeOk;
  bool fill = false;
  if (flags & kUseCache) {
    std::array<std::uint8_t, sizeof answer.key> key;
    std::memcpy(key.data(), answer.key.data(), key.size());
    const bool located =
        streamHooks().locateShadowFile({server, answer.kind, flags, server, key}, &path, &code);
    if (!located && code != kAdeOk) return code;
    if (located && !(flags & kRefreshCache) && code != kCacheNewShadowFile) {
      const std::uint16_t read = readCached(answer, path);
      return read != kAdeOk ? read : deliver();
    }
    fill = located;
  }
  if (const std::uint16_t fetched = fetch(); fetched != kAdeOk) {
    // A new shadow file left empty would answer every later call with 291; a refresh that
    // failed leaves the record there is.
    if (fill && code == kCacheNewShadowFile) streamHooks().endShadowFill(path, false);
    return fetched;
  }
  const std::uint16_t feedback = recordFeedbackCode(answer.record);
  const std::uint16_t result = feedback != kAdeOk ? feedback : code;
  if (!fill) return result;
  const std::uint16_t written = writeCached(answer, path);
  streamHooks().endShadowFill(path, written == kAdeOk);
  if (written != kAdeOk) return written;
  streamHooks().updateCacheControl();
  return result;
}

// The daemon-served server's part before a remote call: its active entry and the sign-on.
std::uint16_t readyServed(const char* server) {
  if (!activeAddress(server, nullptr)) return kAdeTransportFailed;
  return signon(server);
}

// QTQGESP's outputs of a daemon-served server into the record.
std::uint16_t servedElements(const char* server, std::uint32_t input1, std::uint32_t input2,
                             std::uint32_t count, std::span<std::uint8_t> record) {
  if (const std::uint16_t ready = readyServed(server); ready != kAdeOk) return ready;
  std::uint32_t value = 0;
  CcsidFeedback feedback{};
  const int rc =
      QTQGESP(server, input1, input2, &count, &value, record.data() + kElementsOffset, &feedback);
  if (rc != 0) return static_cast<std::uint16_t>(rc);
  putU32LE(record.data(), count);
  putU32LE(record.data() + 4, value);
  putFeedback(record.data() + record.size() - kFeedbackLength, feedback);
  return kAdeOk;
}

// The request {2,7} over a classic server's channel, its answer into the record.
std::uint16_t classicElements(const char* server, std::uint32_t input1, std::uint32_t input2,
                              std::uint32_t count, std::uint32_t flags,
                              std::span<std::uint8_t> record) {
  {
    KtxcglobLock lock;
    const ActTabEntry* entry = lock.held() ? SMSDLGactive(server) : nullptr;
    if (entry == nullptr) return kAdeTransportFailed;
    if (entry->xcb.hostClass < kMinimumHostClass) return kAdeNotAvailable;
  }
  IpcChannel* channel = nullptr;
  if (AdeAcquireSession(server, flags, &channel) != kAdeOk) return kClassicSessionFailed;
  std::array<std::uint8_t, kRequestHeaderSize + 12> request;
  RequestWriter w(kClassicPolicy, request);
  w.header(kRequestEscSepElements);
  for (const std::uint32_t v : {input1, input2, count}) w.u32(v);
  int length = static_cast<int>(w.size());
  int mode = 2;
  if (IpcWrite(channel, request.data(), &length, &mode) != 0) {
    IpcClose(channel);
    return kAdeTransportFailed;
  }
  std::array<std::uint8_t, kClassicReplyRoom> reply;
  int received = 0;
  const std::uint16_t rc = AdeReceiveReply(channel, reply.data(), kClassicReplyRoom, &received);
  IpcClose(channel);
  if (rc != kAdeOk) return rc;
  return decodeElementsReply(std::span(reply).first(static_cast<std::size_t>(received)),
                             record.first<kEncodingElementsRecord>());
}

}  // namespace

std::uint16_t decodeElementsReply(std::span<const std::uint8_t> reply,
                                  std::span<std::uint8_t, kEncodingElementsRecord> record) {
  // The answer reaches to offset 156; a shorter reply does not hold it.
  if (reply.size() < kClassicReplySize) return kAdeTransportFailed;
  const std::uint8_t* answer = reply.data() + kClassicAnswerOffset;
  // The host may tell more elements than the 128 bytes hold.
  const std::uint32_t valid =
      std::min<std::uint32_t>(getU32BE(answer), static_cast<std::uint32_t>(kMaxEncodingElements));
  putU32LE(record.data(), valid);
  putU32LE(record.data() + 4, getU32BE(answer + 4));
  std::uint8_t* elements = record.data() + kElementsOffset;
  std::memcpy(elements, answer + kElementsOffset, kEncodingElementsLength);
  swapElementPairs(elements, valid);
  CcsidFeedback feedback{};
  feedbackOut(answer + kElementsOffset + kEncodingElementsLength, &feedback);
  putFeedback(record.data() + record.size() - kFeedbackLength, feedback);
  return kAdeOk;
}

}  // namespace merl::request

extern "C" {

KTXCREQ_API std::uint16_t VDEGetRelatedDefaultCCSID(const char* server, std::uint32_t input1,
                                                    std::uint32_t input2, std::uint32_t input3,
                                                    std::uint32_t* relatedCcsid,
                                                    std::uint32_t flags) {
  return runExport(
      "VDEGetRelatedDefaultCCSID", kExportFailed, kExportNoMemory, [&]() -> std::uint16_t {
        using namespace merl;
        using namespace merl::request;
        if (relatedCcsid == nullptr) return kNoOutput;
        if (!daemonServes(server)) return kAdeNotDaemonServed;
        std::array<std::uint8_t, kRelatedCcsidRecord> record{};
        const CachedAnswer answer{
            "VDEGetRelatedDefaultCCSID", kRelatedCcsidKind, {input1, input2, input3}, record};
        auto fetch = [&]() -> std::uint16_t {
          if (const std::uint16_t ready = readyServed(server); ready != kAdeOk) return ready;
          CcsidFeedback feedback{};
          const int rc = QTQGRDC(server, input1, input2, input3, relatedCcsid, &feedback);
          if (rc != 0) return static_cast<std::uint16_t>(rc);
          putU32LE(record.data(), *relatedCcsid);
          putFeedback(record.data() + 4, feedback);
          return kAdeOk;
        };
        auto deliver = [&]() -> std::uint16_t {
          if (const std::uint16_t feedback = recordFeedbackCode(record); feedback != kAdeOk)
            return feedback;
          *relatedCcsid = getU32LE(record.data());
          return kAdeOk;
        };
        return answerWithCache(server, answer, flags, fetch, deliver);
      });
}

KTXCREQ_API std::uint16_t VDEGetESCSEPElements(const char* server, std::uint32_t input1,
                                               std::uint32_t input2, std::uint32_t* count,
                                               std::uint32_t* value, void* elements,
                                               std::uint32_t flags) {
  return runExport("VDEGetESCSEPElements", kExportFailed, kExportFailed, [&]() -> std::uint16_t {
    using namespace merl;
    using namespace merl::request;
    if (workstationServer(server)) return kAdeNotActive;
    if (count == nullptr || value == nullptr || elements == nullptr) return kNoOutput;
    std::array<std::uint8_t, kEncodingElementsRecord> record{};
    const CachedAnswer answer{
        "VDEGetESCSEPElements", kEncodingElementsKind, {input1, input2, *count}, record};
    auto deliver = [&]() -> std::uint16_t {
      *count = getU32LE(record.data());
      *value = getU32LE(record.data() + 4);
      std::memcpy(elements, record.data() + kElementsOffset, kEncodingElementsLength);
      return recordFeedbackCode(record);
    };
    auto fetch = [&]() -> std::uint16_t {
      const std::uint16_t rc = daemonPath().isVDEServer(server) != 0
                                   ? servedElements(server, input1, input2, *count, record)
                                   : classicElements(server, input1, input2, *count, flags, record);
      if (rc == kAdeOk) deliver();
      return rc;
    };
    return answerWithCache(server, answer, flags, fetch, deliver);
  });
}

}  // extern "C"
