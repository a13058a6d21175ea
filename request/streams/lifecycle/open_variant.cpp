// The variants of the opens.

#include "request/streams/lifecycle/open_variant.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "common/active_server_table.h"
#include "common/request_protocol.h"
#include "platform/ktxcglob/shared_data.h"
#include "registry/active_entry.h"
#include "registry/ktxccdlg.h"
#include "request/ktxcreq.h"
#include "request/services/daemon/daemon_path.h"
#include "request/streams/transport/channel_failure.h"
#include "request/streams/transport/file_information.h"
#include "request/streams/transport/internal_error.h"
#include "request/streams/transport/reply_readers.h"
#include "request/streams/lifecycle/stream_hooks.h"

namespace merl::request {

ServerXcb streamXcb(bool daemon, const ADECB& adecb) {
  return ServerXcb(daemon ? daemonPath().xcb(adecb.server)
                          : registry::activeXcbCopy(adecb.channel));
}

ServerXcb OpenVariant::xcb(const ADECB& adecb) const { return streamXcb(daemon, adecb); }

std::uint16_t OpenVariant::send(ADECB& adecb, std::span<const std::uint8_t> request) const {
  if (daemon) {
    // Every daemon-path answer but a member read's is left in a user space on the host, which
    // the teardown deletes once this request has gone out.
    if (adecb.opcode != kOpMemberRead && adecb.opcode != kOpMemberReadRange)
      adecb.userSpaceReply = true;
    return daemonPath().sendRequest(&adecb, request.data(),
                                    static_cast<std::uint16_t>(request.size()), "*YES      ");
  }
  int length = static_cast<int>(request.size());
  int mode = 2;
  return IpcWrite(adecb.channel, request.data(), &length, &mode) == 0 ? kAdeOk
                                                                      : kAdeTransportFailed;
}

std::uint16_t OpenVariant::receive(ADECB& adecb, std::uint8_t* buffer, int capacity,
                                   int* received) const {
  return daemon ? VDEReceiveReply(buffer, capacity, &adecb, received)
                : AdeReceiveReply(adecb.channel, buffer, capacity, received);
}

std::uint16_t OpenVariant::readRecord(ADECB& adecb, void* buffer, int capacity, int* received,
                                      int* reply) const {
  int length = capacity;
  *received = 0;
  *reply = 0;
  if (daemon) {
    if (const std::uint16_t rc = daemonPath().spaceRead(buffer, &length, &adecb); rc != kAdeOk)
      return rc;
    // The transport reports its length; never trust more than the room it was given.
    if (length < 0 || length > capacity) return kAdeTransportFailed;
  } else {
    if (const int rc = IpcRead(adecb.channel, buffer, &length, reply); rc != 0)
      return channelFailureCode(rc);
  }
  *received = length;
  return kAdeOk;
}

std::uint16_t OpenVariant::decodeFileInfo(std::uint32_t selector,
                                          std::span<const std::uint8_t> source,
                                          std::span<char> target, std::uint16_t* outLength,
                                          XCB* xcb, bool wantPartName, ADECB* adecb) const {
  return daemon ? VDEDecodeFileInfo(selector, source, target, outLength, xcb, adecb, wantPartName)
                : AdeDecodeFileInfo(selector, source, target, outLength, xcb, adecb, wantPartName);
}

std::uint16_t newAdecb(const OpenVariant& variant, ADECB** out, const char* step) {
  ADECB* adecb = new (std::nothrow) ADECB;
  if (adecb == nullptr) {
    reportAllocationFailure(variant, step);
    return kAdeNoMemory;
  }
  if (variant.daemon) std::memcpy(adecb->programName, variant.programName, kProgramNameSize);
  *out = adecb;
  return kAdeOk;
}

void reportAllocationFailure(const OpenVariant& variant, const char* step) {
  reportAllocationFailure(std::string(variant.name) + ": " + step);
}

void reportAllocationFailure(const std::string& report) { adeInternalError(report); }

void reportCache(std::string line, unsigned code, const std::string& path) {
  if (const auto at = line.find("%X"); at != std::string::npos) {
    char hex[16];
    std::snprintf(hex, sizeof hex, "%X", code);
    line.replace(at, 2, hex);
  }
  if (const auto at = line.find("%s"); at != std::string::npos) line.replace(at, 2, path);
  adeInternalError(line);
}

std::uint16_t readShadowRecordOf(const char* upperName, const char* kind, ADECB& adecb,
                                 void* buffer, std::uint16_t* length) {
  const std::uint16_t rc = streamHooks().readShadowRecord(adecb.shadowFp, buffer, length);
  const std::string prefix = std::string(upperName) + ": LSF FREAD, BAD " + kind;
  if (rc == kCacheBadRecord) {
    reportCache(prefix + " RECORD FROM %s.", 0, adecb.shadowPath);
  } else if (rc == kCacheBadData) {
    reportCache(prefix + " DATA FROM %s.", 0, adecb.shadowPath);
  } else {
    return rc;
  }
  return kAdeShadowFileFailed;
}

std::uint16_t writeShadowRecordOf(const char* upperName, const char* kind, const char* recordTo,
                                  ADECB& adecb, const void* record, std::uint16_t length) {
  const std::uint16_t written = streamHooks().writeShadowRecord(adecb.shadowFp, record, length);
  const std::string prefix = std::string(upperName) + ": LSF FWRITE ERROR, " + kind;
  if (written == kCacheBadRecord)
    reportCache(prefix + " " + recordTo + " %s.", 0, adecb.shadowPath);
  if (written == kCacheBadData) reportCache(prefix + " DATA TO %s.", 0, adecb.shadowPath);
  if (written == kAdeOk || written == kAdeTransportFailed) return written;
  return kAdeShadowFileFailed;
}

bool openShadowFile(ADECB& adecb, const ShadowLookup& lookup, const std::string& readFailure,
                    std::uint16_t* rc) {
  std::uint16_t code = kAdeOk;
  if (!streamHooks().locateShadowFile(lookup, &adecb.shadowPath, &code)) {
    *rc = code;
    return code != kAdeOk;
  }
  adecb.cacheWrite =
      ((adecb.openFlags & kOpenRefreshCache) || code == kCacheNewShadowFile) && adecb.server[0];
  if (adecb.cacheWrite) return false;
  adecb.shadowFp = std::fopen(adecb.shadowPath.c_str(), "rbe");
  if (adecb.shadowFp == nullptr) {
    reportCache(readFailure, adecb.opcode, adecb.shadowPath);
    *rc = kAdeShadowFileFailed;
    return true;
  }
  *rc = code;
  return true;
}

std::uint16_t openShadowFill(const OpenVariant& variant, ADECB& adecb,
                             const std::string& writeFailure) {
  const char* names[] = {".MERLCACHEVERSION", nullptr};
  const char* values[] = {"V3R6M0"};
  const std::uint16_t lengths[] = {7};
  if (const std::uint16_t set =
          PRXSetEAs(adecb.shadowPath.c_str(), names, values, lengths, nullptr);
      set != kAdeOk) {
    reportCache(std::string(variant.upperName) + " - LSF PRXSETEAS RC = %X TO %s.", set,
                adecb.shadowPath);
    return set;
  }
  adecb.shadowFp = std::fopen(adecb.shadowPath.c_str(), "wbe");
  if (adecb.shadowFp == nullptr) {
    reportCache(writeFailure, adecb.opcode, adecb.shadowPath);
    return kAdeShadowFileFailed;
  }
  return kAdeOk;
}

std::optional<std::uint8_t> classOf600Host(const char* server) {
  KtxcglobLock lock;
  const ActTabEntry* entry = SMSDLGactive(server);
  if (entry == nullptr) return std::nullopt;
  const std::string type(entry->hostType, ::strnlen(entry->hostType, sizeof entry->hostType));
  if (type.find("600") == std::string::npos) return std::nullopt;
  return entry->xcb.hostClass;
}

bool carriesPartNames(const char* server) {
  const auto hostClass = classOf600Host(server);
  return hostClass && *hostClass >= 3;
}

}  // namespace merl::request
