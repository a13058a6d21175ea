// AdeGetDateTime, AdeSetDateTime and their daemon-path variants: the last change of members.

#include "request/streams/members/member_dates.h"

#include <cstring>
#include <string_view>
#include <vector>

#include "common/request_protocol.h"
#include "request/export_frame.h"
#include "request/services/daemon/daemon_path.h"
#include "request/streams/local/local_member_services.h"
#include "request/streams/members/member_service_call.h"

namespace merl::request {

namespace {

const ServiceVariant kAdeGetDatesVariant{
    {false, kClassicPolicy, "AdeGetDateTime", "ADEGETDTTM", ""}};
const ServiceVariant kVdeGetDatesVariant{
    {true, kDaemonPolicy, "VDEGetFile", "VDEGETFILE", "VDEGETDTTM"}};
const ServiceVariant kAdeSetDatesVariant{
    {false, kClassicPolicy, "AdeSetDateTime", "ADESETDTTM", ""}};
const ServiceVariant kVdeSetDatesVariant{
    {true, kDaemonPolicy, "VDEGetFile", "VDEGETFILE", "VDESETDTTM"}};

constexpr std::size_t kReplyRoom = 512;
constexpr std::size_t kEntriesOffset = kReplyHeaderSize + 4;
constexpr std::size_t kCodeSize = 2;
constexpr std::size_t kDateTimeSize = 8;
static_assert(sizeof(AdeDateTime) == kDateTimeSize && sizeof(AdeDateTimeEntry) == 10);
// Longer than a translation takes: such a name cannot go out.
constexpr std::size_t kMaxNameLength = 0x7FFF;
// The host reads the request's options with this bit set.
constexpr std::uint32_t kDateOptions = 0x80000000;

// The names of a list of NUL-terminated names ended by an empty one (null: none).
std::vector<std::string_view> namesOf(const char* names) {
  std::vector<std::string_view> out;
  for (const char* p = names; p != nullptr && *p != '\0'; p += out.back().size() + 1)
    out.emplace_back(p);
  return out;
}

// The header, the options and `head` (the date and time of a set), then per name a zero byte
// and the name, sent and answered. 133, nothing sent, for more than `maxNames` names.
std::uint16_t exchangeDates(const ServiceVariant& variant, const char* server,
                            const std::vector<std::string_view>& names, std::size_t maxNames,
                            AdeRequestCode code, std::uint32_t options,
                            std::span<const std::uint8_t> head, std::span<std::uint8_t> reply,
                            std::size_t* received) {
  if (names.size() > maxNames) return kAdeTransportFailed;
  std::size_t textBytes = 0;
  for (std::string_view name : names) {
    if (name.size() > kMaxNameLength) return kAdeTransportFailed;
    textBytes += name.size();
  }
  ServiceCall call(variant);
  if (const std::uint16_t rc =
          call.begin(server, options, requestRoom(textBytes, names.size()), code);
      rc != kAdeOk)
    return rc;
  RequestWriter& w = call.writer();
  w.u32((options & kHostFlagsMask) | kDateOptions);
  w.bytes(head);
  for (std::string_view name : names) {
    w.byte(0);
    w.llString(name.data(), static_cast<std::uint16_t>(name.size()));
  }
  return call.exchange(reply, received);
}

std::uint16_t getDateTime(const ServiceVariant& variant, const char* server, const char* names,
                          std::uint32_t options, AdeDateTimeEntry* target) {
  const std::vector<std::string_view> list = namesOf(names);
  std::uint8_t reply[kReplyRoom];
  std::size_t received = 0;
  if (const std::uint16_t rc = exchangeDates(variant, server, list, kMaxGetDateNames,
                                             kRequestGetDateTime, options, {}, reply, &received);
      rc != kAdeOk)
    return rc;
  return decodeDateEntries({reply, received}, list.size(), target);
}

std::uint16_t setDateTime(const ServiceVariant& variant, const char* server, const char* names,
                          std::uint32_t options, AdeDateTime dateTime, std::uint16_t* codes) {
  const std::vector<std::string_view> list = namesOf(names);
  // The caller's 8 bytes as they are: the year in workstation order.
  std::uint8_t head[kDateTimeSize];
  std::memcpy(head, &dateTime, sizeof head);
  std::uint8_t reply[kReplyRoom];
  std::size_t received = 0;
  if (const std::uint16_t rc = exchangeDates(variant, server, list, kMaxSetDateNames,
                                             kRequestSetDateTime, options, head, reply, &received);
      rc != kAdeOk)
    return rc;
  return decodeDateCodes({reply, received}, list.size(), codes);
}

// Walks the answers of `count` names; `entry` is called with each name's index, code and date
// bytes (empty unless the code is 0 and `withDates`). 133 when the reply ends before an answer.
template <typename Entry>
std::uint16_t walkAnswers(std::span<const std::uint8_t> reply, std::size_t count, bool withDates,
                          Entry entry) {
  std::size_t at = kEntriesOffset;
  for (std::size_t i = 0; i < count; ++i) {
    if (reply.size() < at + kCodeSize) return kAdeTransportFailed;
    const std::uint16_t code = readU16BE(reply.data() + at);
    at += kCodeSize;
    std::span<const std::uint8_t> date;
    if (withDates && code == 0) {
      if (reply.size() < at + kDateTimeSize) return kAdeTransportFailed;
      date = reply.subspan(at, kDateTimeSize);
      at += kDateTimeSize;
    }
    entry(i, code, date);
  }
  return kAdeOk;
}

}  // namespace

std::uint16_t decodeDateEntries(std::span<const std::uint8_t> reply, std::size_t count,
                                AdeDateTimeEntry* out) {
  // Checked whole first, so that a short reply leaves the caller's entries as they were.
  if (const std::uint16_t rc = walkAnswers(reply, count, true, [](auto, auto, auto) {});
      rc != kAdeOk)
    return rc;
  return walkAnswers(reply, count, true,
                     [out](std::size_t i, std::uint16_t code, std::span<const std::uint8_t> date) {
                       out[i].code = code;
                       if (date.empty()) return;
                       AdeDateTime& d = out[i].dateTime;
                       d.year = readU16BE(date.data());
                       d.month = date[2];
                       d.day = date[3];
                       d.hour = date[4];
                       d.minute = date[5];
                       d.second = date[6];
                       d.spare = date[7];
                     });
}

std::uint16_t decodeDateCodes(std::span<const std::uint8_t> reply, std::size_t count,
                              std::uint16_t* out) {
  if (const std::uint16_t rc = walkAnswers(reply, count, false, [](auto, auto, auto) {});
      rc != kAdeOk)
    return rc;
  return walkAnswers(reply, count, false,
                     [out](std::size_t i, std::uint16_t code, auto) { out[i] = code; });
}

}  // namespace merl::request

using namespace merl::request;

extern "C" std::uint16_t AdeGetDateTime(const char* server, const char* names,
                                        std::uint32_t options, AdeDateTimeEntry* target) {
  return runExport("AdeGetDateTime", kExportFailed, kExportFailed, [&]() -> std::uint16_t {
    if (isLocalServer(server)) return localGetDateTime(names, target, options);
    return getDateTime(kAdeGetDatesVariant, server, names, options, target);
  });
}

extern "C" std::uint16_t VDEGetDateTime(const char* server, const char* names,
                                        std::uint32_t options, AdeDateTimeEntry* target) {
  return runPairExport(
      "VDEGetDateTime", kExportFailed, kExportFailed, server,
      [&]() -> std::uint16_t { return AdeGetDateTime(server, names, options, target); },
      [&]() -> std::uint16_t {
        return getDateTime(kVdeGetDatesVariant, server, names, options, target);
      });
}

extern "C" std::uint16_t AdeSetDateTime(const char* server, const char* names,
                                        std::uint32_t options, AdeDateTime dateTime,
                                        std::uint16_t* codes) {
  return runExport("AdeSetDateTime", kExportFailed, kExportFailed, [&]() -> std::uint16_t {
    if (isLocalServer(server)) return localSetDateTime(names, options, codes, dateTime);
    return setDateTime(kAdeSetDatesVariant, server, names, options, dateTime, codes);
  });
}

extern "C" std::uint16_t VDESetDateTime(const char* server, const char* names,
                                        std::uint32_t options, AdeDateTime dateTime,
                                        std::uint16_t* codes) {
  return runPairExport(
      "VDESetDateTime", kExportFailed, kExportFailed, server,
      [&]() -> std::uint16_t { return AdeSetDateTime(server, names, options, dateTime, codes); },
      [&]() -> std::uint16_t {
        return setDateTime(kVdeSetDatesVariant, server, names, options, dateTime, codes);
      });
}
