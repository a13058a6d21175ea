// AdeOpen and VDEOpen: a stream of any kind, opened by its opcode.

#include <algorithm>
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
#include "request/streams/local/local_server.h"
#include "request/streams/members/member_stamp.h"
#include "request/streams/lifecycle/open_variant.h"
#include "request/streams/admin/rc_messages.h"
#include "request/streams/fields/record_fields.h"
#include "request/streams/transport/session.h"
#include "request/streams/lifecycle/stream_hooks.h"

namespace merl::request {

namespace {

const OpenVariant kAdeOpenVariant{false, kClassicPolicy, "AdeOpen", "ADEOPEN", ""};
const OpenVariant kVdeOpenVariant{true, kDaemonPolicy, "VDEOpen", "VDEOPEN", "VDEOPEN   "};

constexpr std::size_t kFieldListKeySize = 45;
constexpr std::size_t kFieldListKeyText = 44;  // the flag byte after it is not translated
constexpr std::size_t kFieldListRecordSize = 454;
constexpr std::size_t kDatabaseListKeySize = 36;
constexpr std::size_t kDatabaseListRecordSize = 36;
// The command log's flags of a command that could not be started and of its code's text.
constexpr std::uint32_t kLogCommand = 0x10;
constexpr std::uint32_t kLogCodeText = 0x20;

// The text of a member open's data: the name, or with 0xC000 the record's name.
const char* memberName(std::uint8_t opcode, std::uint32_t flags, void* data) {
  if (data == nullptr) return nullptr;
  if (opcode == kOpMemberReadRange) return static_cast<AdeOpenMemberRange*>(data)->name;
  if (flags & kOpenStamp) return static_cast<AdeOpenMember*>(data)->name;
  return static_cast<const char*>(data);
}

// The stamp area of a member open with 0xC000, or null.
std::uint8_t* memberStamp(std::uint8_t opcode, std::uint32_t flags, void* data) {
  if (data == nullptr || !(flags & kOpenStamp)) return nullptr;
  if (opcode == kOpMemberReadRange) return static_cast<AdeOpenMemberRange*>(data)->stamp.bytes;
  return static_cast<AdeOpenMember*>(data)->stamp.bytes;
}

// The cache key of a list open, empty for an opcode the cache does not serve.
std::span<const std::uint8_t> cacheKey(std::uint8_t opcode, const void* data) {
  if (data == nullptr) return {};
  switch (opcode) {
    case kOpList:
      return {static_cast<const std::uint8_t*>(data), std::strlen(static_cast<const char*>(data))};
    case kOpFieldList:
      return {static_cast<const AdeOpenFieldList*>(data)->key, kFieldListKeySize};
    case kOpDatabaseFileList:
      return {static_cast<const AdeOpenDatabaseFileList*>(data)->key, kDatabaseListKeySize};
    default:
      return {};
  }
}

// The first record of a list served from the cache: the result record that the open delivers.
std::uint16_t readCachedResult(const OpenVariant& variant, ADECB& adecb, void* data) {
  const bool fields = adecb.opcode == kOpFieldList;
  std::uint8_t* result = fields ? static_cast<AdeOpenFieldList*>(data)->result
                                : static_cast<AdeOpenDatabaseFileList*>(data)->result;
  const std::size_t size = fields ? kFieldListRecordSize : kDatabaseListRecordSize;
  const char* kind = fields ? "(FIELD)" : "(DBF)";
  std::vector<std::uint8_t> record(size);
  auto length = static_cast<std::uint16_t>(size);
  const std::uint16_t rc =
      readShadowRecordOf(variant.upperName, kind, adecb, record.data(), &length);
  if (rc == kAdeShadowFileFailed) return rc;
  if (rc != kAdeOk || length != size) {
    reportCache(std::string(variant.upperName) + ": LSF FREAD, BAD " + kind + " DATA SIZE FROM %s.",
                0, adecb.shadowPath);
    return kAdeShadowFileFailed;
  }
  if (result != nullptr) std::copy(record.begin(), record.end(), result);
  return kAdeOk;
}

// Looks the list up in the cache. Returns true when the open ends here with *rc: served from the
// shadow file, or the cache's failure. False: go on to the host (filling the cache when
// cacheWrite is set).
bool openFromCache(const OpenVariant& variant, ADECB& adecb, void* data, std::uint16_t* rc) {
  const auto key = cacheKey(adecb.opcode, data);
  if (key.empty()) {
    reportCache(std::string(variant.upperName) + ": BAD OPCODE = %X FOR LSF SUPPORT.",
                adecb.opcode);
    return false;
  }
  const ShadowLookup lookup{adecb.server, adecb.opcode, adecb.openFlags, nullptr, key};
  if (!openShadowFile(
          adecb, lookup,
          std::string(variant.upperName) + ": OPCODE = %X, LSF FOPEN (READ) FAIL FOR %s.", rc))
    return false;
  // Served from the shadow file: a field or database-file list delivers its first record now.
  if (adecb.shadowFp != nullptr &&
      (adecb.opcode == kOpFieldList || adecb.opcode == kOpDatabaseFileList)) {
    if (const std::uint16_t read = readCachedResult(variant, adecb, data); read != kAdeOk)
      *rc = read;
  }
  return true;
}

// The field-list record description as delivered: numbers little-endian, texts translated.
std::uint16_t convertFieldListRecord(const OpenVariant& variant, std::uint32_t flags,
                                     std::uint8_t* r, XCB* xcb) {
  for (std::size_t at : {0, 2, 4}) u16ToWorkstation(r + at);
  for (std::size_t at = 438; at <= 452; at += 2) u16ToWorkstation(r + at);
  const std::uint16_t direction = listTextDirection(flags);
  std::uint16_t rc = fieldFromHost(variant.policy, r + 7, 58, xcb);
  if (rc == kAdeOk) rc = fieldFromHost(variant.policy, r + 179, 258, xcb);
  for (auto [at, width] : {std::pair{65, 21}, {86, 21}, {107, 21}, {128, 51}})
    if (rc == kAdeOk) rc = roomFromHost(variant.policy, direction, r + at, width, xcb);
  return rc == kAdeOk ? kAdeOk : kAdeTranslationFailed;
}

std::uint16_t convertDatabaseListRecord(const OpenVariant& variant, std::uint8_t* r, XCB* xcb) {
  for (std::size_t at : {0, 2, 4}) u16ToWorkstation(r + at);
  putU32LE(r + 8, getU32BE(r + 8));
  return fieldFromHost(variant.policy, r + 12, 23, xcb) == kAdeOk ? kAdeOk : kAdeTranslationFailed;
}

// The result record of a field or database-file list: taken from the answer, converted and, when
// the stream fills the cache, written to its shadow file.
std::uint16_t deliverResult(const OpenVariant& variant, ADECB& adecb, void* data,
                            std::span<const std::uint8_t> answer, XCB* xcb) {
  const bool fields = adecb.opcode == kOpFieldList;
  const std::size_t size = fields ? kFieldListRecordSize : kDatabaseListRecordSize;
  std::uint8_t* result = fields ? static_cast<AdeOpenFieldList*>(data)->result
                                : static_cast<AdeOpenDatabaseFileList*>(data)->result;
  if (answer.size() < size) return kAdeTransportFailed;
  std::vector<std::uint8_t> record(answer.begin(), answer.begin() + size);
  const std::uint16_t rc =
      fields ? convertFieldListRecord(variant, adecb.openFlags, record.data(), xcb)
             : convertDatabaseListRecord(variant, record.data(), xcb);
  if (result != nullptr) std::copy(record.begin(), record.end(), result);
  if (rc != kAdeOk || !adecb.cacheWrite) return rc;
  return writeShadowRecordOf(variant.upperName, fields ? "(FIELD)" : "(DBF)", "RECORD TO", adecb,
                             record.data(), static_cast<std::uint16_t>(size));
}

// Writes the request of the opcode; 135 for an opcode that has none.
std::uint16_t writeRequest(const OpenVariant& variant, RequestWriter& w, ADECB& adecb, void* data,
                           XCB* xcb) {
  const std::uint32_t flags = adecb.openFlags;
  const std::uint32_t hostFlags = flags & kHostFlagsMask;
  switch (adecb.opcode) {
    case kOpMemberRead:
    case kOpMemberReadRange: {
      const bool range = adecb.opcode == kOpMemberReadRange;
      w.header(range ? kRequestGetMemberRange : kRequestGetMember);
      w.u32(hostFlags);
      if (range) {
        const auto* record = static_cast<const AdeOpenMemberRange*>(data);
        w.u32(record ? record->first : 0);
        w.u32(record ? record->second : 0);
      }
      w.byte(static_cast<std::uint8_t>(flags & kOpenModeBits));
      w.llString(memberName(adecb.opcode, flags, data));
      return kAdeOk;
    }
    case kOpList: {
      const char* text = static_cast<const char*>(data);
      w.header(kRequestList);
      w.u32(hostFlags);
      w.llString(text);
      adecb.withFieldNames = text != nullptr && std::strstr(text, " FLDNAME(") != nullptr;
      return kAdeOk;
    }
    case kOpListWithField: {
      const auto* record = static_cast<const AdeOpenListWithField*>(data);
      w.header(kRequestListWithField);
      w.u32(hostFlags);
      w.llString(record ? record->name : nullptr);
      w.u32(record ? record->first : 0);
      w.u32(record ? record->second : 0);
      w.llBytes(record ? record->field : nullptr, 0);
      return kAdeOk;
    }
    case kOpMemberWrite: {
      w.header(kRequestPutMember);
      w.u32(hostFlags);
      w.byte(0);
      w.llString(memberName(adecb.opcode, flags, data));
      if (const std::uint8_t* stamp = memberStamp(adecb.opcode, flags, data)) {
        if (getU16BE(stamp) > kMemberStampMaxLength) return kAdeBadStamp;
        w.llBytes(stamp, 0);
      }
      return kAdeOk;
    }
    case kOpFieldList:
    case kOpDatabaseFileList: {
      const bool fields = adecb.opcode == kOpFieldList;
      const std::size_t size = fields ? kFieldListKeySize : kDatabaseListKeySize;
      const std::size_t text = fields ? kFieldListKeyText : kDatabaseListKeySize;
      const std::uint8_t* key = cacheKey(adecb.opcode, data).data();
      if (key == nullptr) return kAdeUnknownOpcode;
      w.header(fields ? kRequestFieldList : kRequestDatabaseFileList);
      // The key's names stand in fixed rooms: the translation keeps their width.
      char translated[kFieldListKeySize] = {};
      std::size_t produced = 0;
      if (const std::uint16_t rc =
              translateInto(variant.policy, kToHost, {reinterpret_cast<const char*>(key), text},
                            {translated, text}, xcb, &produced);
          rc != kAdeOk)
        return rc;
      w.bytes({reinterpret_cast<const std::uint8_t*>(translated), text});
      w.bytes({key + text, size - text});
      return kAdeOk;
    }
    case kOpLanguageStream: {
      const auto* record = static_cast<const AdeOpenLanguageStream*>(data);
      if (record == nullptr) return kAdeUnknownOpcode;
      w.header(kRequestLanguageStream);
      w.llString(record->name);
      w.u32(record->value);
      w.u16(record->number1);
      w.u16(record->number2);
      char object[sizeof record->object];
      std::size_t produced = 0;
      if (const std::uint16_t rc =
              translateInto(variant.policy, kToHost, record->object, object, xcb, &produced);
          rc != kAdeOk)
        return rc;
      std::fill(object + produced, std::end(object), '\0');
      w.bytes({reinterpret_cast<const std::uint8_t*>(object), sizeof object});
      return kAdeOk;
    }
    default:
      return kAdeUnknownOpcode;
  }
}

std::uint16_t openCommand(const OpenVariant& variant, const char* server, ADECB& adecb,
                          char* command, ADECB** out) {
  StreamHooks& hooks = streamHooks();
  if (isLocalServer(server)) {
    // A workstation-local stream: its reads and close find no host behind it.
    setServer(adecb, nullptr);
    return AdeLocalStartEditor(command);
  }
  if (!variant.daemon) return AdeOpenCommandStream(&adecb, command);
  const std::uint16_t rc = VDEOpenCommandStream(&adecb, command);
  if (rc != kAdeNotDaemonServed) return rc;
  // The daemon cannot run it: on the classic variant of the first active alias, when there is one.
  std::string alias;
  for (char c : hooks.activeAliases().substr(0, kServerNameMax))
    if (c != ' ') alias += c;
  if (alias.empty()) return rc;
  const std::uint32_t flags = adecb.openFlags;
  VDEClose(&adecb);
  *out = nullptr;
  return AdeOpen(alias.c_str(), kOpCommand, flags, command, out);
}

std::uint16_t openStream(const OpenVariant& variant, const char* server, std::uint8_t opcode,
                         std::uint32_t flags, void* data, ADECB** out) {
  if (out == nullptr) return kAdeNotAvailable;
  *out = nullptr;
  std::vector<std::uint8_t> buffer;
  if (opcode != kOpCommand &&
      !allocate(buffer, kOpenBufferSize, std::string(variant.name) + ": Allocate data buffer"))
    return kAdeNoMemory;
  if (const std::uint16_t rc = newAdecb(variant, out); rc != kAdeOk) return rc;
  ADECB& adecb = **out;
  adecb.opcode = opcode;
  adecb.openFlags = flags;
  setServer(adecb, server);

  std::uint16_t rc = kAdeOk;
  if ((flags & kOpenUseCache) && openFromCache(variant, adecb, data, &rc)) return rc;

  if (!isLocalServer(server)) {
    rc = AdeAcquireSession(server, flags & 0xFF, &adecb.channel);
    adecb.sessionTaken = rc == kAdeOk;
    if (rc != kAdeOk && opcode == kOpCommand && !(flags & kOpenNoCommandLog)) {
      AdeLog(server, kLogCommand, static_cast<const char*>(data));
      AdeLog(server, kLogCodeText, rcWindowText(rc).c_str());
    }
  } else {
    rc = opcode == kOpCommand ? kAdeOk : kAdeNotAvailable;
  }
  if (rc != kAdeOk) return rc;
  if (opcode == kOpCommand)
    return openCommand(variant, server, adecb, static_cast<char*>(data), out);

  ServerXcb xcbCopy = variant.xcb(adecb);
  XCB* xcb = xcbCopy.get();
  RequestWriter w(variant.policy, buffer, xcb);
  if (rc = writeRequest(variant, w, adecb, data, xcb); rc != kAdeOk) return rc;
  if (w.rc() != kAdeOk) return w.rc();
  // A member read's records, and a put stream's waiting line, pass through the I/O buffer.
  if ((opcode == kOpMemberRead || opcode == kOpMemberReadRange || opcode == kOpMemberWrite) &&
      !allocate(adecb.ioBuffer, kMemberIoBufferSize,
                std::string(variant.name) + ": Allocate I/O buffer"))
    return kAdeNoMemory;

  rc = variant.send(adecb, w.written());
  if (rc != kAdeOk || opcode == kOpMemberWrite || opcode == kOpLanguageStream) return rc;
  int received = 0;
  rc = variant.receive(adecb, buffer.data(), static_cast<int>(buffer.size()), &received);
  const bool openAllTheSame = (rc == kAdeListOpened && opcode == kOpList) ||
                              (rc == kAdeDatabaseListOpened && opcode == kOpDatabaseFileList);
  if (rc != kAdeOk && !openAllTheSame) return rc;
  std::uint16_t result = rc;

  if (adecb.cacheWrite) {
    if (const std::uint16_t opened = openShadowFill(
            variant, adecb,
            std::string(variant.upperName) + ": OPCODE = %X, LSF FOPEN (WRITE) FAIL FOR %s.");
        opened != kAdeOk)
      return opened;
  }

  const std::span<const std::uint8_t> answer =
      std::span<const std::uint8_t>(buffer)
          .first(static_cast<std::size_t>(received))
          .subspan(std::min<std::size_t>(kReplyHeaderSize, static_cast<std::size_t>(received)));
  switch (opcode) {
    case kOpMemberRead:
    case kOpMemberReadRange:
      if (std::uint8_t* stamp = memberStamp(opcode, flags, data)) {
        // The options come back at the start of the data, the stamp behind them.
        std::size_t consumed = 0;
        const auto field = answer.size() > 4 ? answer.subspan(4) : std::span<const std::uint8_t>{};
        if (const std::uint16_t copied = copyMemberStamp(field, stamp, &consumed); copied != kAdeOk)
          return copied;
      }
      break;
    case kOpListWithField:
    case kOpList:
      if (opcode == kOpListWithField) {
        auto* record = static_cast<AdeOpenListWithField*>(data);
        if (answer.size() < 2 || answer.size() < 2 + std::size_t{getU16BE(answer.data())})
          return kAdeTransportFailed;
        const std::size_t size = 2 + std::size_t{getU16BE(answer.data())};
        // The answer's field takes the place of the one sent, never more room than that had.
        const std::size_t room =
            record && record->field ? 2 + std::size_t{getU16BE(record->field)} : 0;
        if (size > room) return kAdeRecordCut;
        std::copy_n(answer.begin(), size, record->field);
      }
      adecb.partNames = carriesPartNames(server);
      break;
    case kOpFieldList:
    case kOpDatabaseFileList:
      if (const std::uint16_t delivered = deliverResult(variant, adecb, data, answer, xcb);
          delivered != kAdeOk)
        result = delivered;
      break;
    default:
      break;
  }
  return result;
}

}  // namespace

}  // namespace merl::request

using namespace merl::request;

extern "C" std::uint16_t AdeOpen(const char* server, std::uint8_t opcode, std::uint32_t flags,
                                 void* data, ADECB** out) {
  return runExport("AdeOpen", kExportFailed, kExportNoMemory, [&]() -> std::uint16_t {
    return openStream(kAdeOpenVariant, server, opcode, flags, data, out);
  });
}

extern "C" std::uint16_t VDEOpen(const char* server, std::uint8_t opcode, std::uint32_t flags,
                                 void* data, ADECB** out) {
  return runPairExport(
      "VDEOpen", kExportFailed, kExportNoMemory, server,
      [&]() -> std::uint16_t { return AdeOpen(server, opcode, flags, data, out); },
      [&]() -> std::uint16_t {
        return openStream(kVdeOpenVariant, server, opcode, flags, data, out);
      });
}
