// AdeEditWord and VDEEditWord: the host's check of an edit word, kept in the shadow-file cache
// on request (key kind 6, one EDOUT record of the form the input asks for).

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
#include "request/streams/transfer/member_transfer.h"

namespace merl::request {

namespace {

const ServiceVariant kAdeVariant{{false, kClassicPolicy, "AdeEditWord", "ADEEDITWORD", ""}};
const ServiceVariant kVdeVariant{{true, kDaemonPolicy, "VDEGetFile", "ADEEDITWORD", "VDEEDITWRD"}};
constexpr std::size_t kReplyCapacity = 1126;
constexpr std::size_t kInputSize = 266;
constexpr std::uint8_t kEditWordKind = 6;
static_assert(sizeof(EditWordInput) == kInputSize && offsetof(EditWordInput, text) == 6);

const ShadowFileTexts kTexts{"ADEEDITWORD: LSF FOPEN (READ) FAIL FOR %s.",
                             "ADEEDITWORD: LSF FREAD, BAD RECORD FROM %s.",
                             "ADEEDITWORD: LSF FREAD, BAD DATA FROM %s.",
                             "ADEEDITWORD: LSF FOPEN (WRITE) FAIL FOR %s.",
                             "ADEEDITWORD: LSF FWRITE, (EDOUT) RECORD TO %s.",
                             "ADEEDITWORD: LSF FWRITE, (EDOUT) DATA TO %s.",
                             "ADEEDITWORD: LSF FREAD, BAD DATA SIZE FROM %s.",
                             "ADEEDITWORD - LSF PRXSETEAS RC = %X TO %s."};

// The input as the cache keys it: the numbers little-endian at 0, 2 and 4, the text at 6.
std::array<std::uint8_t, kInputSize> keyImage(const EditWordInput& input) {
  std::array<std::uint8_t, kInputSize> image{};
  putU16LE(image.data(), input.value1);
  putU16LE(image.data() + 2, input.value2);
  putU16LE(image.data() + 4, input.value3);
  std::memcpy(image.data() + 6, input.text, sizeof input.text);
  image[kInputSize - 1] = input.last;
  return image;
}

std::uint16_t editWord(const ServiceVariant& variant, const char* server,
                       const EditWordInput* input, EDOUT* edout, std::uint32_t flags) {
  if (input == nullptr || edout == nullptr) return kAdeTransportFailed;
  const bool longForm = input->text[0] == '3';
  const auto image = keyImage(*input);
  auto ask = [&] {
    return askLanguageService(
        variant, server, flags & kTransferSessionFlags, kRequestEditWord,
        requestRoom(sizeof input->text, 4), kReplyCapacity,
        std::string(variant.open.name) + ": Allocate data buffer",
        [&](RequestWriter& w, XCB* xcb) {
          w.u16(input->value1);
          w.u16(input->value2);
          w.u16(input->value3);
          if (const std::uint16_t rc = putFixedText(w, variant.open.policy, input->text, xcb);
              rc != kAdeOk)
            return rc;
          w.byte(input->last);
          return std::uint16_t{kAdeOk};
        },
        [&](std::span<const std::uint8_t> reply, XCB* xcb, std::uint16_t) {
          return decodeEditWord(variant.open.policy, reply, xcb, longForm, edout);
        });
  };
  const std::size_t size = longForm ? kLongEdoutSize : kShortEdoutSize;
  return answerWithCachedRecord(
      {{server, kEditWordKind, flags, nullptr, image},
       kTexts,
       {reinterpret_cast<std::uint8_t*>(edout), size},
       kLongEdoutSize},
      ask);
}

}  // namespace

}  // namespace merl::request

using namespace merl::request;

extern "C" std::uint16_t AdeEditWord(const char* server, const EditWordInput* input, EDOUT* edout,
                                     std::uint32_t flags) {
  return runExport("AdeEditWord", kExportFailed, kExportNoMemory, [&]() -> std::uint16_t {
    return editWord(kAdeVariant, server, input, edout, flags);
  });
}

extern "C" std::uint16_t VDEEditWord(const char* server, const EditWordInput* input, EDOUT* edout,
                                     std::uint32_t flags) {
  return runPairExport(
      "VDEEditWord", kExportFailed, kExportNoMemory, server,
      [&]() -> std::uint16_t { return AdeEditWord(server, input, edout, flags); },
      [&]() -> std::uint16_t { return editWord(kVdeVariant, server, input, edout, flags); });
}
