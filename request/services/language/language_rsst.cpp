// AdeRSST and VDERSST: the record structure of a host database file, kept in the shadow-file
// cache on request (key kind 8, one RecData record).

#include <array>
#include <cstring>

#include "common/request_protocol.h"
#include "platform/base/byte_order.h"
#include "request/export_frame.h"
#include "request/ktxcreq.h"
#include "request/services/daemon/daemon_path.h"
#include "request/services/language/language_answers.h"
#include "request/services/language/language_cache.h"
#include "request/services/language/language_call.h"

namespace merl::request {

namespace {

const ServiceVariant kAdeVariant{{false, kClassicPolicy, "AdeRSST", "ADERSST", ""}};
const ServiceVariant kVdeVariant{{true, kDaemonPolicy, "VDEGetFile", "VDERSST", "VDERSST   "}};
// The request and reply buffer.
constexpr std::size_t kBufferSize = 12288;
constexpr std::uint8_t kRsstKind = 8;
// RSST always asks the session with "answer busy at once".
constexpr std::uint32_t kRsstSessionFlags = 1;
constexpr std::size_t kKeyImageSize = 52;
constexpr std::uint16_t kTextLength = 38;

ShadowFileTexts textsOf(const char* read, const char* badData) {
  const std::string r = std::string(read) + ": LSF ";
  return {r + "FOPEN (READ) FAIL FOR %s.",
          r + "FREAD, BAD RECORD FROM %s.",
          std::string(badData) + ": LSF FREAD, BAD DATA FROM %s.",
          "ADERSST: LSF FOPEN (WRITE) FAIL FOR %s.",
          "ADERSST: LSF FWRITE ERROR, (RecData) RECORD TO %s.",
          "ADERSST: LSF FWRITE ERROR, (RecData) DATA TO %s.",
          r + "FREAD, BAD DATA SIZE FROM %s.",
          "ADERSST - LSF PRXSETEAS RC = %X TO %s."};
}
const ShadowFileTexts kAdeTexts = textsOf("ADERSST", "ADERSST");
// The daemon path's bad-data report keeps the classic name.
const ShadowFileTexts kVdeTexts = textsOf("VDERSST", "ADERSST");

// The input as the cache keys it: no pointer at 0, the limit at 4 and the value at 8
// little-endian, the text at 12, the spare bytes at 50.
std::array<std::uint8_t, kKeyImageSize> keyImage(const RsstInput& input) {
  static_assert(sizeof input.text == kTextLength && sizeof input.spare == 2);
  std::array<std::uint8_t, kKeyImageSize> image{};
  putU32LE(image.data() + 4, input.limit);
  putU32LE(image.data() + 8, input.value);
  std::memcpy(image.data() + 12, input.text, sizeof input.text);
  std::memcpy(image.data() + 50, input.spare, sizeof input.spare);
  return image;
}

std::uint16_t rsst(const ServiceVariant& variant, const ShadowFileTexts& texts, const char* server,
                   std::uint32_t flags, const RsstInput* input) {
  if (input == nullptr || input->recData == nullptr) return kAdeTransportFailed;
  RecData* recData = input->recData;
  const auto image = keyImage(*input);
  auto ask = [&] {
    return askLanguageService(
        variant, server, kRsstSessionFlags, kRequestRecordStructure, kBufferSize, kBufferSize,
        std::string(variant.open.daemon ? "VDERSST" : "AdeRSST") + ": Allocate data buffer",
        [&](RequestWriter& w, XCB* xcb) {
          w.u32(input->value);
          w.u16(kTextLength);
          return putFixedText(w, variant.open.policy, input->text, xcb);
        },
        [&](std::span<const std::uint8_t> reply, XCB* xcb, std::uint16_t host) {
          return decodeRsst(variant.open.policy, reply, xcb, host, input->limit, recData);
        });
  };
  return answerWithCachedRecord({{server, kRsstKind, flags, nullptr, image},
                                 texts,
                                 {reinterpret_cast<std::uint8_t*>(recData), sizeof *recData},
                                 sizeof *recData},
                                ask);
}

}  // namespace

}  // namespace merl::request

using namespace merl::request;

extern "C" std::uint16_t AdeRSST(const char* server, std::uint32_t flags,
                                 const RsstInput* rsstInput) {
  return runExport("AdeRSST", kExportFailed, kExportNoMemory, [&]() -> std::uint16_t {
    return rsst(kAdeVariant, kAdeTexts, server, flags, rsstInput);
  });
}

extern "C" std::uint16_t VDERSST(const char* server, std::uint32_t flags,
                                 const RsstInput* rsstInput) {
  return runPairExport(
      "VDERSST", kExportFailed, kExportNoMemory, server,
      [&]() -> std::uint16_t { return AdeRSST(server, flags, rsstInput); },
      [&]() -> std::uint16_t { return rsst(kVdeVariant, kVdeTexts, server, flags, rsstInput); });
}
