// The classic path's translation: AdeXlate and its in-place wrappers.

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "common/request_protocol.h"
#include "request/export_frame.h"
#include "request/ktxcreq.h"
#include "request/streams/translation/ccsid_converter.h"
#include "request/streams/translation/shift_markers.h"
#include "request/streams/translation/text_translation.h"

namespace {

using namespace merl::request;

constexpr std::size_t kMaxOutLength = 0xFFFF;

}  // namespace

namespace merl::request {

std::uint16_t adeXlateWithRoom(std::uint16_t flags, const char* source, char* target,
                               std::int16_t length, std::uint16_t* outLength, std::size_t room,
                               XCB* xcb) {
  if (!source || !target || !outLength || !xcb || length < -1) return kAdeTranslationFailed;
  CcsidConverter* converter = converterFor(xcb->pcCodePage, xcb->hostCcsid);
  if (!converter) return kAdeTranslationFailed;
  const bool terminate = length == -1;
  const std::size_t n = sourceLength(source, length);
  // A converted text that grew beyond the target is refused rather than written past its end.
  const std::size_t capacity = std::min(room, kMaxOutLength);
  const bool toHost = !fromHost(flags);
  const auto finish = [&](std::size_t produced) {
    *outLength = static_cast<uint16_t>(produced);
    if (terminate) target[produced] = '\0';
    return kAdeOk;
  };

  if (converter->tableMode) {
    // One byte for one: the text keeps its length (no markers are added here).
    int len = static_cast<int>(std::min(n, kMaxConvertLength));
    CvtConvert(converter, source, target, &len, toHost);
    return finish(static_cast<std::size_t>(len));
  }

  thread_local std::string prepared;
  thread_local std::vector<char> converted;
  std::string_view text(source, n);
  if (converter->dbcs) text = prepareShiftMarkers(text, !toHost, prepared);
  int len = static_cast<int>(std::min(text.size(), kMaxConvertLength));
  converted.resize(2 * static_cast<std::size_t>(len));
  const bool ok = CvtConvert(converter, text.data(), converted.data(), &len, toHost) != 0;
  const auto produced = static_cast<std::size_t>(len);
  if (!ok) {
    // What the conversion produced before it failed, as far as the target holds it.
    const std::size_t kept = std::min(produced, capacity);
    std::copy_n(converted.data(), kept, target);
    *outLength = static_cast<uint16_t>(kept);
    return kAdeTranslationFailed;
  }
  if (produced + (terminate ? 1 : 0) > capacity) {
    *outLength = 0;
    return kAdeTranslationFailed;
  }
  std::copy_n(converted.data(), produced, target);
  return finish(produced);
}

std::uint16_t adeXlateToRoom(std::uint16_t flags, const char* source, char* target,
                             std::int16_t length, std::uint16_t* outLength, XCB* xcb) {
  if (!outLength) return kAdeTranslationFailed;
  return adeXlateWithRoom(flags, source, target, length, outLength, *outLength, xcb);
}

}  // namespace merl::request

uint16_t AdeXlate(uint16_t flags, const char* source, char* target, int16_t length,
                  uint16_t* outLength, XCB* xcb) {
  return runExport("AdeXlate", 328, 328, [&]() -> std::uint16_t {
    // The out-length says nothing on entry: the target is known to hold as much as the source (and
    // its NUL).
    const std::size_t n = source && length >= -1 ? sourceLength(source, length) : 0;
    return adeXlateWithRoom(flags, source, target, length, outLength, n + (length == -1 ? 1 : 0),
                            xcb);
  });
}

uint16_t adeXlateInPlace1(char* buffer, int16_t length, XCB* xcb) {
  return runExport("adeXlateInPlace1", 328, 328, [&]() -> std::uint16_t {
    return translateInPlace(AdeXlate, 1, buffer, length, xcb);
  });
}

uint16_t adeXlateInPlace0(char* buffer, int16_t length, XCB* xcb) {
  return runExport("adeXlateInPlace0", 328, 328, [&]() -> std::uint16_t {
    return translateInPlace(AdeXlate, 0, buffer, length, xcb);
  });
}
