#include "request/services/language/language_answers.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "common/active_server_table.h"
#include "common/request_protocol.h"
#include "runtime/host/api/conversion_exports.h"

namespace merl::request {

namespace {

static_assert(sizeof(MemberInfo) == kMemberInfoSize && offsetof(MemberInfo, text) == 11 &&
              offsetof(MemberInfo, sourceType) == 62 && offsetof(MemberInfo, reserved) == 118 &&
              offsetof(MemberInfo, recordCount) == 120 && offsetof(MemberInfo, recordLength) == 128);
static_assert(sizeof(EDOUT) == kLongEdoutSize && sizeof(EDOUT::shortForm) == kShortEdoutSize &&
              offsetof(EDOUT, longForm.entries) == 45);
static_assert(sizeof(CHKOUT) == kChkoutSize && offsetof(CHKOUT, text) == 48 &&
              offsetof(CHKOUT, word) == 180 && offsetof(CHKOUT, checkFlags) == 182);
static_assert(sizeof(DFIOUT) == 8 && offsetof(DFIOUT, lowestRespInd) == 4);
static_assert(sizeof(RecData) == kRecDataSize && offsetof(RecData, text) == 16);

constexpr std::size_t kMaxEditText = 256;
constexpr std::size_t kMaxEntries = 5;
constexpr std::size_t kLongHeadText = 43;
constexpr std::size_t kEntrySize = 212;
constexpr std::size_t kNameSize = 11;
constexpr std::size_t kRsstNumbers = 4;
constexpr std::size_t kRsstTranslated = 47;

bool isDaemonPolicy(const VariantPolicy& policy) { return &policy == &kDaemonPolicy; }

// The answer of `size` bytes after the reply header; empty when the reply does not hold it.
std::span<const std::uint8_t> answerOf(std::span<const std::uint8_t> reply, std::size_t size) {
  if (reply.size() < kReplyHeaderSize + size) return {};
  return reply.subspan(kReplyHeaderSize, size);
}

// Translates the first `length` bytes of `field` in place, within the field.
std::uint16_t translateField(const VariantPolicy& policy, char* field, std::size_t length,
                             std::size_t room, XCB* xcb) {
  std::size_t produced = 0;
  return translateInto(policy, kFromHost, {field, length}, {field, room}, xcb, &produced);
}

// Keeps the first failure.
void keep(std::uint16_t& first, std::uint16_t rc) {
  if (first == kAdeOk) first = rc;
}

}  // namespace

std::uint16_t decodeMemberInfo(const VariantPolicy& policy, std::span<const std::uint8_t> reply,
                               XCB* xcb, MemberInfo* record) {
  const auto answer = answerOf(reply, kMemberInfoSize);
  if (answer.empty()) return kAdeTransportFailed;
  std::memcpy(record, answer.data(), kMemberInfoSize);
  std::uint16_t rc = kAdeOk;
  keep(rc, translateField(policy, record->name, sizeof record->name, sizeof record->name, xcb));
  // The text ends at its NUL, and never past its 51 bytes.
  const std::size_t text = ::strnlen(record->text, sizeof record->text);
  std::size_t produced = 0;
  if (translateInto(policy, kFromHost, {record->text, text}, record->text, xcb, &produced) !=
      kAdeOk)
    keep(rc, kAdeTranslationFailed);
  else if (produced < sizeof record->text)
    record->text[produced] = '\0';
  keep(rc, translateField(policy, record->sourceType, sizeof record->sourceType,
                          sizeof record->sourceType, xcb));
  record->recordCount = policy.getU32(answer.data() + 120);
  record->value2 = policy.getU32(answer.data() + 124);
  record->recordLength = readU16BE(answer.data() + 128);
  record->value4 = readU16BE(answer.data() + 130);
  return rc;
}

std::uint16_t decodeEditWord(const VariantPolicy& policy, std::span<const std::uint8_t> reply,
                             XCB* xcb, bool longForm, EDOUT* edout) {
  const auto answer = answerOf(reply, longForm ? kLongEdoutSize : kShortEdoutSize);
  if (answer.empty()) return kAdeTransportFailed;
  const std::uint16_t number = readU16BE(answer.data());
  if (number > (longForm ? kMaxEntries : kMaxEditText)) return kAdeTransportFailed;
  std::memcpy(edout, answer.data(), answer.size());
  if (longForm) {
    edout->longForm.count = number;
    return translateField(policy, edout->longForm.text, kLongHeadText + kEntrySize * number,
                          kLongEdoutSize - 2, xcb);
  }
  std::size_t produced = 0;
  const std::uint16_t rc = translateInto(policy, kFromHost, {edout->shortForm.text, number},
                                         edout->shortForm.text, xcb, &produced);
  edout->shortForm.length = rc == kAdeOk ? static_cast<std::uint16_t>(produced) : number;
  return rc;
}

std::uint16_t decodeCheckObject(const VariantPolicy& policy, std::span<const std::uint8_t> reply,
                                XCB* xcb, bool olderForm, CHKOUT* chkout) {
  const auto answer = answerOf(reply, olderForm ? kOlderChkoutSize : kChkoutSize);
  if (answer.empty()) return kAdeTransportFailed;
  const std::size_t names = sizeof chkout->names;
  const std::size_t words = answer.size() - 4;
  chkout->attributes = policy.getU32(answer.data());
  std::memcpy(chkout->names, answer.data() + 4, names);
  if (!olderForm) std::memcpy(chkout->text, answer.data() + 4 + names, sizeof chkout->text);
  chkout->word = readU16BE(answer.data() + words);
  chkout->checkFlags = readU16BE(answer.data() + words + 2);
  if (!isDaemonPolicy(policy)) {
    const std::size_t translated = olderForm ? names : names + sizeof chkout->text;
    return translateField(policy, chkout->names[0], translated, translated, xcb);
  }
  // The names one by one: each ends at its NUL.
  std::uint16_t rc = kAdeOk;
  for (auto& name : chkout->names)
    keep(rc, translateField(policy, name, kNameSize, kNameSize, xcb));
  if (!olderForm && xcb != nullptr &&
      WVCR_Convert_BPString_From_Ccsid(chkout->text, sizeof chkout->text,
                                       static_cast<U2>(xcb->hostCcsid)) != 0)
    keep(rc, kAdeTranslationFailed);
  return rc;
}

std::uint16_t decodeDeviceFileInfo(const VariantPolicy& policy, std::span<const std::uint8_t> reply,
                                   DFIOUT* dfiout) {
  const auto answer = answerOf(reply, kDfioutAnswerSize);
  if (answer.empty()) return kAdeTransportFailed;
  dfiout->bufferSize = readU16BE(answer.data());
  dfiout->lowestRespInd = policy.getU32(answer.data() + 4);
  return kAdeOk;
}

std::uint16_t decodeRsst(const VariantPolicy& policy, std::span<const std::uint8_t> reply, XCB* xcb,
                         std::uint16_t hostCode, std::uint32_t limit, RecData* recData) {
  std::size_t left = limit & 0xFFFF;
  if (reply.size() < kReplyHeaderSize) return kAdeTransportFailed;
  const auto answer = reply.subspan(kReplyHeaderSize);
  if (hostCode == kRsstNoFile) {
    if (left == 0) return kAdeOk;
    if (answer.size() < 2) return kAdeTransportFailed;
    // Cut to the limit and to RecData with its NUL.
    const std::size_t length = std::min({std::size_t{readU16BE(answer.data())}, left,
                                         kRecDataSize - 1});
    if (answer.size() - 2 < length) return kAdeTransportFailed;
    char* text = reinterpret_cast<char*>(recData);
    std::memcpy(text, answer.data() + 2, length);
    std::size_t produced = 0;
    const std::uint16_t rc =
        translateInto(policy, kFromHost, {text, length}, {text, kRecDataSize - 1}, xcb, &produced);
    text[rc == kAdeOk ? produced : length] = '\0';
    return rc;
  }
  if (hostCode != kAdeOk) return kAdeOk;
  std::size_t at = 0;
  for (std::size_t i = 0; i < kRsstNumbers; ++i, at += 4, left -= 4) {
    if (left < 4) return kAdeBufferTooSmall;
    if (answer.size() < at + 4) return kAdeTransportFailed;
    recData->value[i] = policy.getU32(answer.data() + at);
  }
  if (left == 0) return kAdeBufferTooSmall;
  if (answer.size() < at + 2) return kAdeTransportFailed;
  const std::size_t length = readU16BE(answer.data() + at);
  at += 2;
  // The text as far as the limit and RecData reach, all of it received.
  const std::size_t taken = std::min({length, left, sizeof recData->text});
  if (answer.size() - at < taken) return kAdeTransportFailed;
  std::memcpy(recData->text, answer.data() + at, taken);
  const std::uint16_t rc =
      translateField(policy, recData->text, std::min(taken, kRsstTranslated), taken, xcb);
  if (rc != kAdeOk) return rc;
  return taken < length ? kAdeBufferTooSmall : kAdeOk;
}

}  // namespace merl::request
