#include "request/streams/shadow_record_file.h"

#include <cstdio>

#include "common/request_protocol.h"
#include "request/streams/open_road.h"
#include "request/streams/stream_hooks.h"

namespace merl::request {

std::uint16_t readShadowFileRecord(const std::string& prefix, const std::string& path, void* buffer,
                                   std::uint16_t* length) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) {
    reportCache(prefix + "FOPEN (READ) FAIL FOR %s.", 0, path);
    return kAdeShadowFileFailed;
  }
  const std::uint16_t rc = streamHooks().readShadowRecord(file, buffer, length);
  std::fclose(file);
  if (rc == kCacheBadRecord) {
    reportCache(prefix + "FREAD, BAD RECORD FROM %s.", 0, path);
  } else if (rc == kCacheBadData) {
    reportCache(prefix + "FREAD, BAD DATA FROM %s.", 0, path);
  } else {
    return rc;
  }
  return kAdeShadowFileFailed;
}

std::uint16_t writeShadowFileRecord(const std::string& prefix, const char* what, const char* data,
                                    const std::string& path, const void* record,
                                    std::uint16_t length) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) {
    reportCache(prefix + "FOPEN (WRITE) FAIL FOR %s.", 0, path);
    return kAdeShadowFileFailed;
  }
  std::uint16_t rc = streamHooks().writeShadowRecord(file, record, length);
  // Data that never reached the file are as bad as data the writer refused.
  if (std::fclose(file) != 0 && rc == kAdeOk) rc = kCacheBadData;
  if (rc == kAdeOk || rc == kAdeTransportFailed) return rc;
  reportCache(prefix + "FWRITE ERROR, " + what + " " + (rc == kCacheBadRecord ? "RECORD" : data) +
                  " TO %s.",
              0, path);
  return kAdeShadowFileFailed;
}

}  // namespace merl::request
