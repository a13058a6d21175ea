// AdeDeviceFileInfo and VDEDeviceFileInfo: a device file's buffer size and lowest response
// indicator, kept on request as the value "bufferSize lowestRespInd" of the cache's entry (key
// kind 7; no shadow file).

#include <cstdio>
#include <cstring>
#include <string>

#include "common/request_protocol.h"
#include "request/export_frame.h"
#include "request/ktxcreq.h"
#include "request/services/daemon/daemon_path.h"
#include "request/services/language/language_answers.h"
#include "request/services/language/language_cache.h"
#include "request/services/language/language_call.h"
#include "request/streams/transport/internal_error.h"
#include "request/streams/transfer/member_transfer.h"
#include "request/streams/cache/shadow_cache.h"

namespace merl::request {

namespace {

const ServiceVariant kAdeVariant{
    {false, kClassicPolicy, "AdeDeviceFileInfo", "ADEDEVICEFILEINFO", ""}};
const ServiceVariant kVdeVariant{
    {true, kDaemonPolicy, "VDEGetFile", "VDEDEVICEFILEINFO", "VDEDFINFO "}};
constexpr std::size_t kReplyCapacity = 256;
constexpr std::size_t kNameSize = 11;
constexpr std::uint16_t kBadValue = 708;
static_assert(sizeof(DeviceFileName) == 2 * kNameSize);

std::string nameText(const char* field) { return {field, ::strnlen(field, kNameSize)}; }

void report(const std::string& text) { adeInternalError(text); }

// The kept value "%u %lu" into the record: 0, or 708 after a report of the field that is bad.
std::uint16_t fromValue(const ServiceVariant& variant, const std::string& value,
                        const DeviceFileName& name, DFIOUT* dfiout) {
  const std::string names = nameText(name.library) + "." + nameText(name.name) + ".";
  const std::string prefix = std::string(variant.open.upperName) + " - LSF BAD DFIOUT.";
  const std::size_t blank = value.find(' ');
  if (value.empty() || blank == std::string::npos) {
    report(prefix + "bufferSize FOR " + names);
    return kBadValue;
  }
  if (blank + 1 == value.size()) {
    report(prefix + "lowestRespInd FOR " + names);
    return kBadValue;
  }
  dfiout->bufferSize = digitsToU16(value.data(), static_cast<std::uint32_t>(blank));
  dfiout->lowestRespInd =
      digitsToU32(value.data() + blank + 1, static_cast<std::uint32_t>(value.size() - blank - 1));
  return kAdeOk;
}

// Keeps the answer as the entry's value and saves the control file: 0, or 707 after a report.
std::uint16_t keepValue(const std::string& key, const DFIOUT& dfiout) {
  char value[32];
  std::snprintf(value, sizeof value, "%u %lu", static_cast<unsigned>(dfiout.bufferSize),
                static_cast<unsigned long>(dfiout.lowestRespInd));
  char line[160];
  if (const std::uint16_t rc = AdeCacheTEUpdate(kCacheValueKind, key, value,
                                                static_cast<std::uint16_t>(std::strlen(value)));
      rc != kAdeOk) {
    std::snprintf(line, sizeof line, "ADEDEVICEFILEINFO - LSF ADECACHETEUPDATE() RC = %08lX FOR %s.",
                  static_cast<unsigned long>(rc), key.c_str());
    report(line);
    return kAdeShadowFileFailed;
  }
  if (const std::uint16_t rc = streamHooks().updateCacheControl(); rc != kAdeOk) {
    std::snprintf(line, sizeof line,
                  "ADEDEVICEFILEINFO - LSF ADECACHECTLUPDATE() RC = %08lX FOR %s.",
                  static_cast<unsigned long>(rc), key.c_str());
    report(line);
    return kAdeShadowFileFailed;
  }
  return kAdeOk;
}

std::uint16_t askHost(const ServiceVariant& variant, const char* server, DeviceFileName* name,
                      DFIOUT* dfiout, std::uint32_t flags) {
  return askLanguageService(
      variant, server, flags & kTransferSessionFlags, kRequestDeviceFileInfo, requestRoom(0, 8),
      kReplyCapacity, std::string(variant.open.name) + ": Allocate data buffer",
      [&](RequestWriter& w, XCB* xcb) {
        // The caller's names become host text, field by field, and go out as they stand.
        for (char* field : {name->library, name->name}) {
          std::size_t produced = 0;
          if (const std::uint16_t rc =
                  translateInto(variant.open.policy, kToHost, {field, kNameSize},
                                {field, kNameSize}, xcb, &produced);
              rc != kAdeOk)
            return rc;
        }
        w.bytes({reinterpret_cast<const std::uint8_t*>(name), sizeof *name});
        return std::uint16_t{kAdeOk};
      },
      [&](std::span<const std::uint8_t> reply, XCB*, std::uint16_t) {
        return decodeDeviceFileInfo(variant.open.policy, reply, dfiout);
      });
}

std::uint16_t deviceFileInfo(const ServiceVariant& variant, const char* server,
                             DeviceFileName* name, DFIOUT* dfiout, std::uint32_t flags) {
  if (name == nullptr || dfiout == nullptr) return kAdeTransportFailed;
  std::memset(dfiout, 0, sizeof *dfiout);
  if (!(flags & kLanguageUseCache)) return askHost(variant, server, name, dfiout, flags);
  std::string found;
  std::uint16_t code = kAdeOk;
  const auto keyData = std::span(reinterpret_cast<const std::uint8_t*>(name), sizeof *name);
  const bool located = streamHooks().locateShadowFile(
      {server, kCacheValueKind, flags, nullptr, keyData}, &found, &code);
  if (!located) return code != kAdeOk ? code : askHost(variant, server, name, dfiout, flags);
  const bool fromHost = ((flags & kLanguageRefresh) || code == kCacheNewShadowFile) &&
                        server != nullptr && server[0] != '\0';
  if (!fromHost) return fromValue(variant, found, *name, dfiout);
  // `found` is the key then, which the answer is kept under.
  if (const std::uint16_t rc = askHost(variant, server, name, dfiout, flags); rc != kAdeOk)
    return rc;
  return keepValue(found, *dfiout);
}

}  // namespace

}  // namespace merl::request

using namespace merl::request;

extern "C" std::uint16_t AdeDeviceFileInfo(const char* server, DeviceFileName* deviceFileName,
                                           DFIOUT* dfiout, std::uint32_t flags) {
  return runExport("AdeDeviceFileInfo", kExportFailed, kExportNoMemory, [&]() -> std::uint16_t {
    return deviceFileInfo(kAdeVariant, server, deviceFileName, dfiout, flags);
  });
}

extern "C" std::uint16_t VDEDeviceFileInfo(const char* server, DeviceFileName* deviceFileName,
                                           DFIOUT* dfiout, std::uint32_t flags) {
  return runPairExport(
      "VDEDeviceFileInfo", kExportFailed, kExportNoMemory, server,
      [&]() -> std::uint16_t { return AdeDeviceFileInfo(server, deviceFileName, dfiout, flags); },
      [&]() -> std::uint16_t {
        return deviceFileInfo(kVdeVariant, server, deviceFileName, dfiout, flags);
      });
}
