// AdeRead and VDERead: the next record of an open stream, by the stream's opcode.

#include <cstring>
#include <string>
#include <vector>

#include "common/request_protocol.h"
#include "platform/ktxcglob/ipc_channel.h"
#include "request/export_frame.h"
#include "request/ktxcreq.h"
#include "request/services/host_commands/cmd_window_server.h"
#include "request/services/daemon/daemon_path.h"
#include "request/streams/transport/adecb.h"
#include "request/streams/lists/command_records.h"
#include "request/streams/local/local_server.h"
#include "request/streams/transfer/member_read.h"
#include "request/streams/lifecycle/open_variant.h"
#include "request/streams/lists/read_records.h"
#include "request/streams/lifecycle/stream_hooks.h"

namespace merl::request {

namespace {

// Both reads report with the same texts.
const OpenVariant kAdeReadVariant{false, kClassicPolicy, "AdeRead", "ADEREAD", ""};
const OpenVariant kVdeReadVariant{true, kDaemonPolicy, "VDERead", "ADEREAD", ""};

constexpr std::uint32_t kListSelector = 0x00100000;
constexpr int kListArea = 1024;

// The shadow-file texts of a kind of list.
struct CacheKind {
  const char* kind;
  const char* recordTo;
};
constexpr CacheKind kListCache{"(LIST)", "RECORD LENGTH TO"};
constexpr CacheKind kFieldCache{"(FIELD)", "RECORD TO"};
constexpr CacheKind kDatabaseCache{"(DBF)", "RECORD TO"};

// A list stream that the open served from its shadow file.
bool servedFromCache(const ADECB& adecb) {
  return (adecb.openFlags & kOpenUseCache) && adecb.cacheWrite == 0 && !adecb.shadowPath.empty();
}

bool isLocal(const ADECB& adecb) { return adecb.server[0] == '\0'; }

std::uint16_t readCached(const OpenVariant& variant, const CacheKind& kind, ADECB& adecb,
                         char* buffer, std::uint16_t length, std::uint16_t* outLength) {
  *outLength = length;
  if (adecb.shadowFp == nullptr) {
    reportCache(
        std::string(variant.upperName) + ": LSF NOT OPENED, " + kind.kind + " DATA FILE %s.", 0,
        adecb.shadowPath);
    return kAdeShadowFileFailed;
  }
  return readShadowRecordOf(variant.upperName, kind.kind, adecb, buffer, outLength);
}

std::uint16_t writeThrough(const OpenVariant& variant, const CacheKind& kind, ADECB& adecb,
                           std::uint16_t rc, const char* buffer, std::uint16_t outLength) {
  if (rc != kAdeOk || !adecb.cacheWrite) return rc;
  return writeShadowRecordOf(variant.upperName, kind.kind, kind.recordTo, adecb, buffer, outLength);
}

// Reads the next record into `buffer` (room `capacity`); *n its bytes. A piece that continues a
// record an earlier read cut at its room is dropped: it is no record of its own.
std::uint16_t readRecord(const OpenVariant& variant, ADECB& adecb, void* buffer, int capacity,
                         int* n, int* reply) {
  std::uint16_t rc = kAdeOk;
  do {
    rc = variant.readRecord(adecb, buffer, capacity, n, reply);
  } while (rc == kAdeOk && *reply == kIpcReplyMore && *n > 0);
  return rc;
}

// A record read into the caller's buffer that a decoder found short: 388 when the read filled
// the room (the record did not fit), else 133.
std::uint16_t shortRecord(std::uint16_t rc, int n, std::uint16_t length) {
  return rc == kAdeTransportFailed && n == length ? std::uint16_t{kAdeRecordCut} : rc;
}

std::uint16_t readListEntry(const OpenVariant& variant, ADECB& adecb, char* buffer,
                            std::uint16_t length, std::uint16_t* outLength, XCB* xcb) {
  StreamHooks& hooks = streamHooks();
  if (servedFromCache(adecb))
    return readCached(variant, kListCache, adecb, buffer, length, outLength);
  int n = 0;
  int reply = 0;
  std::uint8_t area[kListArea];
  std::uint16_t rc = kAdeOk;
  if (adecb.opcode == kOpPartList) {
    if (rc = readRecord(variant, adecb, area, kListArea, &n, &reply); rc != kAdeOk) return rc;
    if (n == 0) return kAdeNoData;
    const auto decode = variant.daemon ? hooks.vdeDecodePartRecord : hooks.decodePartRecord;
    rc = decode(adecb.openFlags, adecb.partSelector, {area, static_cast<std::size_t>(n)}, buffer,
                length, outLength, xcb);
    if (rc != kAdeOk && reply == kIpcReplyError) return kAdeNoData;
    return writeThrough(variant, kListCache, adecb, rc, buffer, *outLength);
  }
  if (isLocal(adecb)) return AdeLocalReadRecord(&adecb, buffer, length, outLength);

  // Entries the type filter skips are read past here, however many there are.
  do {
    if (adecb.withFieldNames) {
      rc = readRecord(variant, adecb, buffer, length, &n, &reply);
      if (rc != kAdeOk) break;
      if (n == 0) return kAdeNoData;
      *outLength = static_cast<std::uint16_t>(n);
      const std::span<std::uint8_t> record{reinterpret_cast<std::uint8_t*>(buffer),
                                           static_cast<std::size_t>(n)};
      rc = shortRecord(variant.daemon ? VDEDecodeReadRecord(adecb.openFlags, record, xcb)
                                      : AdeDecodeReadRecord(adecb.openFlags, record, xcb),
                       n, length);
    } else {
      rc = readRecord(variant, adecb, area, kListArea, &n, &reply);
      if (rc != kAdeOk) break;
      if (n == 0) return kAdeNoData;
      rc = variant.decodeFileInfo(adecb.openFlags | kListSelector,
                                  {area, static_cast<std::size_t>(n)}, {buffer, length}, outLength,
                                  xcb, adecb.partNames != 0, &adecb);
    }
  } while (rc == kAdeSkipRecord && adecb.filterOn == 1);
  // The host ended the answer with an error: as far as the caller is concerned, the list ends.
  if (rc != kAdeOk && reply == kIpcReplyError) return kAdeNoData;
  return writeThrough(variant, kListCache, adecb, rc, buffer, *outLength);
}

// Field-list (3) and database-file (4) records.
std::uint16_t readFileListEntry(const OpenVariant& variant, ADECB& adecb, char* buffer,
                                std::uint16_t length, std::uint16_t* outLength, XCB* xcb) {
  const bool fields = adecb.opcode == kOpFieldList;
  const CacheKind& kind = fields ? kFieldCache : kDatabaseCache;
  if (servedFromCache(adecb)) return readCached(variant, kind, adecb, buffer, length, outLength);
  int n = 0;
  int reply = 0;
  if (const std::uint16_t rc = readRecord(variant, adecb, buffer, length, &n, &reply); rc != kAdeOk)
    return rc;
  if (n <= 0) return kAdeNoData;
  *outLength = static_cast<std::uint16_t>(n);
  const std::span<std::uint8_t> record{reinterpret_cast<std::uint8_t*>(buffer),
                                       static_cast<std::size_t>(n)};
  const std::uint16_t rc =
      fields ? decodeFieldListRecord(variant.policy, adecb.openFlags, record, outLength, xcb)
             : decodeDatabaseFileRecord(variant.policy, adecb.openFlags, record, outLength, xcb);
  return writeThrough(variant, kind, adecb, shortRecord(rc, n, length), buffer, *outLength);
}

std::uint16_t readSyntaxCheck(const OpenVariant& variant, ADECB& adecb, char* buffer,
                              std::uint16_t length, std::uint16_t* outLength, XCB* xcb) {
  int n = 0;
  int reply = 0;
  if (const std::uint16_t rc = readRecord(variant, adecb, buffer, length, &n, &reply); rc != kAdeOk)
    return rc;
  if (n <= 0) return kAdeNoData;
  return shortRecord(decodeSyntaxRecord(variant.policy,
                                        {reinterpret_cast<const std::uint8_t*>(buffer),
                                         static_cast<std::size_t>(n)},
                                        {buffer, length}, outLength, xcb),
                     n, length);
}

std::uint16_t readCommandMessage(const OpenVariant& variant, ADECB& adecb, char* buffer,
                                 std::uint16_t length, std::uint16_t* outLength, XCB* xcb) {
  if (isLocal(adecb)) return AdeLocalReadRecord(&adecb, buffer, length, outLength);
  int n = 0;
  int reply = 0;
  if (const std::uint16_t rc = readRecord(variant, adecb, buffer, length, &n, &reply); rc != kAdeOk)
    return rc;
  if (n == 0) return kAdeEndOfData;
  const std::vector<std::uint8_t> record(buffer, buffer + n);
  CmdWindowServer window(adecb.server, "");
  const std::uint16_t rc =
      decodeCommandRecord(variant.policy, adecb.openFlags, record, {buffer, length}, outLength, xcb,
                          [&](const char* text) { window.logCmdWindow(text, 0, 0); });
  if (!(adecb.openFlags & kOpenNoCommandLog)) window.showCmdWindow();
  return rc;
}

std::uint16_t readByOpcode(const OpenVariant& variant, ADECB& adecb, char* buffer,
                           std::uint16_t length, std::uint16_t* outLength) {
  switch (adecb.opcode) {
    case kOpMemberRead:
    case kOpMemberReadRange:
      if (isLocal(adecb)) return AdeLocalReadRecord(&adecb, buffer, length, outLength);
      if (adecb.openFlags & kOpenStreamMode)
        return readMemberStream(variant, adecb, buffer, length, outLength,
                                variant.xcb(adecb).get());
      return readMemberRecord(variant, adecb, buffer, length, outLength, variant.xcb(adecb).get());
    case kOpList:
    case kOpListWithField:
    case kOpPartList:
      return readListEntry(variant, adecb, buffer, length, outLength, variant.xcb(adecb).get());
    case kOpFieldList:
    case kOpDatabaseFileList:
      return readFileListEntry(variant, adecb, buffer, length, outLength, variant.xcb(adecb).get());
    case kOpSyntaxCheck:
      return readSyntaxCheck(variant, adecb, buffer, length, outLength, variant.xcb(adecb).get());
    case kOpCommand:
      return readCommandMessage(variant, adecb, buffer, length, outLength,
                                variant.xcb(adecb).get());
    case kOpEditorDocument:
      return kAdeNotAvailable;
    default:
      return kAdeUnknownStream;
  }
}

std::uint16_t readStream(const OpenVariant& variant, ADECB* adecb, char* buffer,
                         std::uint16_t length, std::uint16_t* outLength) {
  if (adecb == nullptr) return kAdeEndOfData;
  std::uint16_t ignored = 0;
  if (outLength == nullptr) outLength = &ignored;
  std::uint16_t rc = readByOpcode(variant, *adecb, buffer, length, outLength);
  if (rc == kAdeNoData) rc = kAdeEndOfData;
  if (adecb->cacheWrite) {
    // A fill is complete when its answer was read to the end without a failure on the way.
    if (rc == kAdeEndOfData && !adecb->fillFailed)
      adecb->fillComplete = true;
    else if (rc != kAdeOk)
      adecb->fillFailed = true;
  }
  return rc;
}

}  // namespace

}  // namespace merl::request

using namespace merl::request;

extern "C" std::uint16_t AdeRead(ADECB* adecb, char* buffer, std::uint16_t length,
                                 std::uint16_t* outLength) {
  return runExport("AdeRead", kExportFailed, kExportFailed, [&]() -> std::uint16_t {
    return readStream(kAdeReadVariant, adecb, buffer, length, outLength);
  });
}

extern "C" std::uint16_t VDERead(ADECB* adecb, char* buffer, std::uint16_t length,
                                 std::uint16_t* outLength) {
  return runExport("VDERead", kExportFailed, kExportFailed, [&]() -> std::uint16_t {
    if (adecb == nullptr) return kAdeEndOfData;
    if (adecb->server[0] == '\0' || daemonPath().isVDEServer(adecb->server) == 0)
      return AdeRead(adecb, buffer, length, outLength);
    return readStream(kVdeReadVariant, adecb, buffer, length, outLength);
  });
}
