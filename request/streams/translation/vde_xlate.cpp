// The daemon path's translation: VDEXlate and its in-place wrappers. A daemon-served server's
// text is converted segment by segment through the run-time library's string conversion.

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/request_protocol.h"
#include "request/export_frame.h"
#include "request/ktxcreq.h"
#include "request/services/daemon/daemon_path.h"
#include "request/streams/transport/internal_error.h"
#include "request/streams/translation/shift_markers.h"
#include "request/streams/translation/text_translation.h"
#include "runtime/host/api/conversion_exports.h"

namespace {

using namespace merl::request;

constexpr char kLengthGreaterThanBuffer[] = "VDEXlate:length greater than buffer.";

// The run-time library's conversion of one NUL-terminated segment, in place within `size` bytes.
using SegmentConversion = int (*)(char* text, int size, U2 ccsid);

// Converts the NUL-separated segments of `text` into `out`, NULs kept between them, and returns
// the first failing segment's code (that segment stays as it was) or 0. Each segment may take the
// room the capacity leaves it; the first segment is always converted, and NULs after the last
// one are left out.
int convertSegments(std::string_view text, std::size_t capacity, SegmentConversion convert,
                    U2 ccsid, std::string& out) {
  const std::size_t lastText = text.find_last_not_of('\0');
  thread_local std::vector<char> segment;
  int result = 0;
  std::size_t position = 0;
  do {
    std::size_t end = text.find('\0', position);
    if (end == std::string_view::npos) end = text.size();
    const std::size_t length = end - position;
    if (position > 0) out += '\0';
    // The room left for this segment and its NUL, but never less than the segment itself
    // takes: a segment without room fails in the conversion (7), not in the copy.
    const std::size_t room = capacity + 1 > out.size() ? capacity + 1 - out.size() : 0;
    // Grown, never cleared: the conversion reads up to the segment's NUL and ends its result
    // with one.
    if (const std::size_t size = std::max(room, length + 1); segment.size() < size)
      segment.resize(size);
    std::memcpy(segment.data(), text.data() + position, length);
    segment[length] = '\0';
    const int rc = convert(segment.data(), static_cast<int>(room), ccsid);
    if (rc != 0) {
      if (result == 0) result = rc;
      out.append(text.substr(position, length));
    } else {
      out.append(segment.data(), ::strnlen(segment.data(), segment.size()));
    }
    position = end + 1;
  } while (lastText != std::string_view::npos && position <= lastText);
  return result;
}

}  // namespace

uint16_t VDEXlate(uint16_t flags, const char* source, char* target, int16_t length,
                  uint16_t* outLength, XCB* xcb) {
  return runExport("VDEXlate", kExportFailed, kExportFailed, [&]() -> std::uint16_t {
    if (!source || !target || !outLength || !xcb || length < -1) return kAdeTranslationFailed;
    const std::string alias(xcb->alias, ::strnlen(xcb->alias, sizeof xcb->alias));
    DaemonPath& daemon = daemonPath();
    if (!daemon.isVDEServer(alias.c_str()))
      return adeXlateToRoom(flags, source, target, length, outLength, xcb);
    if (daemon.connectXcb(alias.c_str()) != 0) return kAdeAliasNotSetUp;
    // A copy of the record taken before this set-up lacks the host CCSID the set-up brought.
    if (xcb->hostCcsid == 0) {
      if (const std::optional<XCB> now = daemon.xcb(alias.c_str()); now && now->hostCcsid != 0)
        *xcb = *now;
    }

    const std::size_t capacity = *outLength;
    const std::size_t n = sourceLength(source, length);
    const bool toPc = fromHost(flags);
    const auto tooLong = [] {
      adeInternalError(kLengthGreaterThanBuffer);
      return kAdeTransportFailed;
    };
    if (n == 0 || xcb->hostCcsid == xcb->pcCodePage) {
      if (n > capacity) return tooLong();
      std::memmove(target, source, n);
      *outLength = static_cast<uint16_t>(n);
      return kAdeOk;
    }

    // Text is converted straight from the source, unless it is double-byte text holding shift
    // bytes or markers: that gets its markers first.
    thread_local std::string marked;
    std::string_view prepared(source, n);
    if (xcb->dbcs) prepared = prepareShiftMarkers(prepared, toPc, marked);
    if (prepared.size() > capacity) return tooLong();

    thread_local std::string converted;
    converted.clear();
    const int rc = convertSegments(
        prepared, capacity, toPc ? WVCR_Convert_String_From_Ccsid : WVCR_Convert_String_To_Ccsid,
        static_cast<U2>(xcb->hostCcsid), converted);
    const std::size_t delivered = std::min(capacity, converted.size());
    std::memcpy(target, converted.data(), delivered);
    *outLength = static_cast<uint16_t>(delivered);
    return static_cast<uint16_t>(rc);
  });
}

uint16_t vdeXlateInPlace1(char* buffer, int16_t length, XCB* xcb) {
  return runExport("vdeXlateInPlace1", kExportFailed, kExportFailed, [&]() -> std::uint16_t {
    return translateInPlace(VDEXlate, 1, buffer, length, xcb);
  });
}

uint16_t vdeXlateInPlace0(char* buffer, int16_t length, XCB* xcb) {
  return runExport("vdeXlateInPlace0", kExportFailed, kExportFailed, [&]() -> std::uint16_t {
    return translateInPlace(VDEXlate, 0, buffer, length, xcb);
  });
}
