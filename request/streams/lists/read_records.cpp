// The decoders of list, field-list, database-file and syntax-check records.

#include "request/streams/lists/read_records.h"

#include <initializer_list>
#include <utility>
#include <vector>

#include "common/request_protocol.h"
#include "request/streams/fields/record_fields.h"

namespace merl::request {

namespace {

constexpr std::size_t kNumbers = 74;         // the five u16 of every field description
constexpr std::size_t kBaseEnd = 84;         // what a description without details holds
constexpr std::size_t kDetailNumbers = 84;   // the nine u16 of the details
constexpr std::size_t kTrailingTexts = 170;  // the characters at the end of the details
constexpr std::size_t kTrailingBase = 73;    // their width before the variable part
constexpr std::size_t kFieldListHead = 6;    // the three u16 of a field-list record

std::uint16_t asTranslation(std::uint16_t rc) {
  return rc == kAdeOk ? kAdeOk : kAdeTranslationFailed;
}

std::uint16_t decodeFieldDescription(const VariantPolicy& policy, std::uint32_t flags,
                                     std::span<std::uint8_t> r, XCB* xcb) {
  const bool details = (flags & kFieldDetails) != 0;
  // Where the record must reach; the variable width comes from the record itself, so the
  // numbers that give it are checked first.
  std::size_t end = details ? kDetailNumbers + 4 : kBaseEnd;
  if (r.size() < end) return kAdeTransportFailed;
  if (details) {
    std::size_t extra = 0;
    if (flags & kFieldHeadingTexts)
      extra = std::size_t{readU16BE(&r[kDetailNumbers])} + readU16BE(&r[kDetailNumbers + 2]);
    end = kTrailingTexts + kTrailingBase + extra;
    if (r.size() < end) return kAdeTransportFailed;
  }
  std::uint8_t* p = r.data();
  std::uint16_t rc = kAdeOk;
  for (auto [at, width] : {std::pair<std::size_t, std::size_t>{0, 11}, {11, 11}, {22, 1}})
    if (rc == kAdeOk) rc = fieldFromHost(policy, p + at, width, xcb);
  if (rc == kAdeOk) rc = roomFromHost(policy, kFromHost, p + 23, 51, xcb);
  if (rc != kAdeOk) return kAdeTranslationFailed;
  for (std::size_t at = kNumbers; at < kBaseEnd; at += 2) u16ToWorkstation(p + at);
  if (!details) return kAdeOk;
  for (std::size_t at = kDetailNumbers; at < kDetailNumbers + 18; at += 2) u16ToWorkstation(p + at);
  rc = fieldFromHost(policy, p + 103, 4, xcb);
  if (rc == kAdeOk) rc = roomFromHost(policy, kFromHost, p + 107, 63, xcb);
  if (rc == kAdeOk) rc = fieldFromHost(policy, p + kTrailingTexts, end - kTrailingTexts, xcb);
  return asTranslation(rc);
}

// A text of the record translated where it stands; its translated length.
std::uint16_t textInPlace(const VariantPolicy& policy, std::uint16_t direction,
                          std::span<std::uint8_t> text, std::size_t* produced, XCB* xcb) {
  auto* chars = reinterpret_cast<char*>(text.data());
  return asTranslation(
      translateInto(policy, direction, {chars, text.size()}, {chars, text.size()}, xcb, produced));
}

}  // namespace

std::uint16_t AdeDecodeReadRecord(std::uint32_t openFlags, std::span<std::uint8_t> record,
                                  XCB* xcb) {
  return decodeFieldDescription(kClassicPolicy, openFlags, record, xcb);
}

std::uint16_t VDEDecodeReadRecord(std::uint32_t openFlags, std::span<std::uint8_t> record,
                                  XCB* xcb) {
  return decodeFieldDescription(kDaemonPolicy, openFlags, record, xcb);
}

std::uint16_t decodeFieldListRecord(const VariantPolicy& policy, std::uint32_t openFlags,
                                    std::span<std::uint8_t> record, std::uint16_t* outLength,
                                    XCB* xcb) {
  if (record.size() < kFieldListHead) return kAdeTransportFailed;
  for (std::size_t at : {0, 2, 4}) u16ToWorkstation(&record[at]);
  std::size_t produced = 0;
  const std::uint16_t rc = textInPlace(policy, listTextDirection(openFlags),
                                       record.subspan(kFieldListHead), &produced, xcb);
  if (rc == kAdeOk) *outLength = static_cast<std::uint16_t>(produced + kFieldListHead);
  return rc;
}

std::uint16_t decodeDatabaseFileRecord(const VariantPolicy& policy, std::uint32_t openFlags,
                                       std::span<std::uint8_t> record, std::uint16_t* outLength,
                                       XCB* xcb) {
  std::size_t produced = 0;
  const std::uint16_t rc =
      textInPlace(policy, listTextDirection(openFlags), record, &produced, xcb);
  if (rc == kAdeOk) *outLength = static_cast<std::uint16_t>(produced);
  return rc;
}

std::uint16_t decodeSyntaxRecord(const VariantPolicy& policy, std::span<const std::uint8_t> record,
                                 std::span<char> target, std::uint16_t* outLength, XCB* xcb) {
  // The string moves two bytes towards the start: it is read from a copy.
  const std::vector<std::uint8_t> copy(record.begin(), record.end());
  ReplyReader reader(policy, copy, xcb);
  const std::size_t produced = reader.llString(target);
  if (reader.rc() == kAdeOk) *outLength = static_cast<std::uint16_t>(produced);
  return reader.rc();
}

}  // namespace merl::request
